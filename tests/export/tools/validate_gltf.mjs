// Runs the Khronos glTF validator on one .glb or .gltf file (its buffer and
// images are read beside it) and prints its errors and warnings, then one
// summary line. Exit code 0 when the validator found no error.
// Usage: node validate_gltf.mjs <tools folder> <file>
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';

const [tools, file] = process.argv.slice(2);
const require = createRequire(path.join(tools, 'package.json'));
const validator = require('gltf-validator');

const folder = path.dirname(file);
const report = await validator.validateBytes(new Uint8Array(readFileSync(file)), {
  uri: path.basename(file),
  maxIssues: 0,
  externalResourceFunction: (uri) =>
    new Promise((resolve, reject) => {
      try {
        resolve(new Uint8Array(readFileSync(path.join(folder, decodeURIComponent(uri)))));
      } catch (e) {
        reject(e.message);
      }
    }),
});
const issues = report.issues;
for (const m of issues.messages) {
  if (m.severity > 1) continue;
  console.log(`${m.severity === 0 ? 'error' : 'warning'} ${m.code} ${m.pointer ?? ''} ${m.message}`);
}
console.log(`errors ${issues.numErrors} warnings ${issues.numWarnings}`);
process.exit(issues.numErrors === 0 ? 0 : 1);
