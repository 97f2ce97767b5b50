// Outside links that ask for a new window open in the system browser; every other click goes
// on as usual.
(() => {
  const shell = window.__SHELL__;
  if (!shell) return;
  const outside = /^(https?:\/\/|mailto:|tel:)/;
  const install = () => {
    document.body.addEventListener("click", (event) => {
      let element = event.target;
      while (element && element.tagName !== "A") element = element.parentElement;
      if (!element) return;
      const address = element.getAttribute("href") || "";
      if (address !== "" && outside.test(address) && element.target === "_blank") {
        event.preventDefault();
        shell.invoke("plugin:shell|open", { path: address }).catch((error) => console.error(error));
      }
    });
  };
  if (document.readyState === "loading") {
    document.addEventListener("DOMContentLoaded", install, { once: true });
  } else {
    install();
  }
})();
