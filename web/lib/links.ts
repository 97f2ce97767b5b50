// Addresses the title bar opens in the system's browser.
export const HELP_URL = "https://help.vellumark.app/kb/vellumark/";
export const COMMUNITY_URL = "https://discord.com/invite/tarnwick/";
export const SOURCE_URL = "https://github.com/vellumark/vellumark";
