// Parses one .usda layer with the npm USDA parser and checks its tree:
// every Mesh has as many normals and texture coordinates as points, three
// indices per face, all in range; every relationship, reference and
// connection names a prim that exists; sibling prims have unique names.
// Prints one line per problem, then a summary line. Exit code 0 when clean.
// Usage: node check_usda.mjs <tools folder> <file>
import { readFileSync } from 'node:fs';
import path from 'node:path';

const [tools, file] = process.argv.slice(2);
// The package's index does not load under newer Node; its generated parser
// is a plain ES module and is loaded as one.
const parserText = readFileSync(
  path.join(tools, 'node_modules/@kroxilon/usda-parser/lib/usda-parser.peggy.js'), 'utf8');
const { parse } = await import('data:text/javascript,' + encodeURIComponent(parserText));

const problems = [];
let tree;
try {
  tree = parse(readFileSync(file, 'utf8'));
} catch (e) {
  console.log(`parse error: ${e.message}`);
  process.exit(1);
}

const prims = new Map();  // path -> prim
const targets = [];       // [where, path]
let meshes = 0;

function declarations(prim) {
  const out = new Map();
  for (const s of prim.statements ?? []) if (s.type === 'declaration') out.set(s.reference, s);
  return out;
}

function checkMesh(where, prim) {
  ++meshes;
  const d = declarations(prim);
  const value = (name) => d.get(name)?.value;
  const points = value('points'), normals = value('normals'), st = value('primvars:st');
  const counts = value('faceVertexCounts'), indices = value('faceVertexIndices');
  if (![points, normals, st, counts, indices].every(Array.isArray)) {
    problems.push(`${where}: a mesh array is missing`);
    return;
  }
  if (normals.length !== points.length || st.length !== points.length)
    problems.push(`${where}: ${points.length} points, ${normals.length} normals, ${st.length} st`);
  if (counts.some((c) => c !== 3)) problems.push(`${where}: a face without 3 vertices`);
  if (indices.length !== 3 * counts.length)
    problems.push(`${where}: ${indices.length} indices for ${counts.length} faces`);
  if (indices.some((i) => !Number.isInteger(i) || i < 0 || i >= points.length))
    problems.push(`${where}: an index out of range`);
}

function walk(parent, children) {
  const names = new Set();
  for (const prim of children ?? []) {
    if (prim.type !== 'definition' && prim.type !== 'classDefinition') continue;
    const where = `${parent}/${prim.name}`;
    if (names.has(prim.name)) problems.push(`${where}: sibling name used twice`);
    names.add(prim.name);
    prims.set(where, prim);
    for (const a of prim.descriptor?.assignments ?? [])
      if (a.identifier === 'references') targets.push([where, a.value?.importPath]);
    for (const s of prim.statements ?? []) {
      if (s.type !== 'declaration') continue;
      const v = s.value;
      if (s.defineType === 'rel' || s.reference.endsWith('.connect'))
        targets.push([`${where}.${s.reference}`, v?.importPath]);
    }
    if (prim.defType === 'Mesh') checkMesh(where, prim);
    walk(where, prim.statements ?? prim.classDeclarations);
  }
}

walk('', tree.statements);
for (const [where, target] of targets)
  if (!target || !prims.has(target)) problems.push(`${where}: no prim ${target}`);
for (const p of problems) console.log(p);
console.log(`prims ${prims.size} meshes ${meshes} targets ${targets.length} problems ${problems.length}`);
process.exit(problems.length === 0 ? 0 : 1);
