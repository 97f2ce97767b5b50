// What a packaging run uses: the checks, the pack writers, the artwork writer and the tree's clean-up.
export { checkAddonPack, checkArtFiles, checkMapFilesAndForms, checkPackForms, checkSkinFilesAndForms, checkTextureFilesAndForms, CHECK_MESSAGES } from "./checks";
export type { WorldCheckFacts } from "./checks";
export { packageAddonPack, packageDynamicWorldPack, packageSkinPack, packageTexturePack, packageWorldPack, WRITER_MESSAGES } from "./writers";
export type { WriterDependencies } from "./writers";
export { clearOutFolders, excludedFoldersFor, packageNameFor, renameArts, saveAllArts, ART_WRITER_MESSAGES } from "./arts";
export type { ArtDependencies } from "./arts";
export { clearUnnecesaryDirectories } from "./cleanup";
export { isInsidePackageTree, levelDatInTree } from "./treeFacts";
