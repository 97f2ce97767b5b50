// Writes a layered image file of the given size whose composite is a gradient, for the art checks:
// node e2e/make_psd.mjs <out.psd> <width> <height>. Run with the web interface's node_modules.
import { writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const require = createRequire(join(dirname(fileURLToPath(import.meta.url)), "..", "web", "package.json"));
const { writePsd } = require("ag-psd");

const [out, width, height] = [process.argv[2], Number(process.argv[3]), Number(process.argv[4])];
const data = new Uint8ClampedArray(width * height * 4);
for (let y = 0; y < height; y++) {
  for (let x = 0; x < width; x++) {
    const at = (y * width + x) * 4;
    data.set([Math.round((x / width) * 255), Math.round((y / height) * 255), 160, 255], at);
  }
}
const imageData = { width, height, data };
// One layer and the composite; the page reads only the composite.
const psd = { width, height, imageData, children: [{ name: "Background", imageData }] };
writeFileSync(out, Buffer.from(writePsd(psd, { generateThumbnail: false })));
