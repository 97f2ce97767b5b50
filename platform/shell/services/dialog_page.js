// Routes the page's alert and confirm boxes to the native dialogs: alert returns at once,
// confirm yields a promise of the user's answer.
(() => {
  const shell = window.__SHELL__;
  if (!shell) return;
  window.alert = (message) => {
    shell.invoke("plugin:dialog|message", { message: String(message) }).catch(() => {});
  };
  window.confirm = (message) => shell.invoke("plugin:dialog|confirm", { message: String(message) });
})();
