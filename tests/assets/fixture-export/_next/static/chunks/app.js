// A tiny client router: moves between routes by fetching their payload, without reloading.
(function () {
  async function push(href) {
    const url = new URL(href, location.href);
    const response = await fetch(url.pathname + "index.txt");
    if (!response.ok) {
      location.href = url.href;
      return;
    }
    document.getElementById("root").innerHTML = await response.text();
    history.pushState({}, "", url.pathname);
  }
  window.next = { router: { push } };
  document.addEventListener("click", (event) => {
    const link = event.target.closest("a[href^='/']");
    if (link) {
      event.preventDefault();
      push(link.getAttribute("href"));
    }
  });
})();
