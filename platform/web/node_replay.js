// Plays a journal through the web build under node to its end and writes the final state dump:
//   node node_replay.js BUILD_WEB_DIR JOURNAL [DUMP]
// The same program the page runs (quorix.js, quorix.wasm, quorix.data), without a page: no
// picture is shown and no sound made. Exit status 0 when the journal played, 3 when refused.
'use strict';
const fs = require('fs');
const path = require('path');

const [dir, journalPath, dumpPath] = process.argv.slice(2);
if (!dir || !journalPath) {
  process.stderr.write('usage: node node_replay.js BUILD_WEB_DIR JOURNAL [DUMP]\n');
  process.exit(2);
}
const QuorixGame = require(path.resolve(dir, 'quorix.js'));
const journal = fs.readFileSync(journalPath);
let result = null;

QuorixGame({
  locateFile: (name) => path.resolve(dir, name),
  // This node compiles the module only synchronously.
  instantiateWasm(imports, done) {
    const module = new WebAssembly.Module(fs.readFileSync(path.resolve(dir, 'quorix.wasm')));
    done(new WebAssembly.Instance(module, imports), module);
    return {};
  },
  print: (line) => process.stdout.write(line + '\n'),
  printErr: (line) => process.stderr.write(line + '\n'),
  quorixDone(refused, message, dump) { result = {refused, message, dump}; },
}).then(async (game) => {
  // The sound effects, which a page fetches after its first picture, into the game folder now.
  const pack = fs.readFileSync(path.resolve(dir, 'sounds.pack'));
  for (let at = 0; at < pack.length;) {
    const nameEnd = pack.indexOf(10, at), sizeEnd = pack.indexOf(10, nameEnd + 1);
    const size = Number(pack.toString('latin1', nameEnd + 1, sizeEnd));
    game.FS.writeFile('/data/' + pack.toString('latin1', at, nameEnd), pack.subarray(sizeEnd + 1, sizeEnd + 1 + size));
    at = sizeEnd + 1 + size;
  }
  const at = game._malloc(journal.length);
  game.HEAPU8.set(journal, at);
  game._web_control(4, 0);  // straight to the end, unpaced, drawing nothing
  await game.ccall('web_watch', 'number', ['number', 'number', 'number'], [at, journal.length, 0], {async: true});
  if (!result) {
    process.stderr.write('node_replay: the program ended without a result\n');
    process.exit(1);
  }
  process.stderr.write(`node_replay: ${result.message}\n`);
  if (dumpPath) fs.writeFileSync(dumpPath, result.dump + '\n');
  process.exit(result.refused ? 3 : 0);
});
