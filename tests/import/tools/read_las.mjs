// Reads LAS files with loaders.gl's LAS loader and prints one JSON line a
// file: its path, and either its point count, the header's point format and
// the position, intensity, class and colour of the first 100 points, or the
// loader's error. One process for all files: node's start-up and the
// loader's import cost more than a small file.
// Usage: node read_las.mjs <tools folder> <file>...
import { readFileSync } from 'node:fs';
import path from 'node:path';

const [tools, ...files] = process.argv.slice(2);
const load = (name) => import(path.join(tools, 'node_modules', name, 'dist/index.js'));
const core = await load('@loaders.gl/core');
const las = await load('@loaders.gl/las');
for (const file of files) {
  try {
    const bytes = readFileSync(file);
    const data = await core.parse(
        bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length), las.LASLoader,
        { las: { shape: 'mesh', skip: 1 }, worker: false });
    const a = data.attributes;
    const n = data.header.vertexCount;
    const points = [];
    for (let i = 0; i < Math.min(n, 100); ++i) {
      const c = a.COLOR_0;
      points.push([a.POSITION.value[3 * i], a.POSITION.value[3 * i + 1], a.POSITION.value[3 * i + 2],
                   a.intensity.value[i], a.classification.value[i],
                   ...(c ? Array.from(c.value.slice(c.size * i, c.size * i + 3)) : [])]);
    }
    console.log(JSON.stringify({ file, count: n, format: data.loaderData.pointsFormatId,
                                 colour: !!a.COLOR_0, colourSize: a.COLOR_0?.size ?? 0, points }));
  } catch (e) {
    console.log(JSON.stringify({ file, error: String(e) }));
  }
}
