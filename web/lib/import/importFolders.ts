// The folders an import works in, beside the package tree in the project's folder. The staging
// folder is filled by the unpack or copy; once it is whole it is renamed to the moving folder,
// whose files go into the package tree. What a kill leaves says how far the import came: a
// staging folder holds no file the tree needs, a moving folder holds files the tree is waiting
// for, and a displaced folder (one per move, named with this prefix) only the entries the tree
// no longer holds, which it replaced.
export const STAGING_FOLDER = "import-staging";
export const MOVING_FOLDER = "import-moving";
export const DISPLACED_FOLDER_PREFIX = "import-displaced-";
