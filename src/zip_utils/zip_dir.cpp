// Walks a folder into an open zip archive.
