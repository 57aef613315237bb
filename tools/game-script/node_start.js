// Runs first in game-script.js under node, before its module is compiled. A replay runs each
// function as V8's baseline compiler first makes it: compiling the hot ones again with the
// optimising compiler costs more processor time than a replay of even ten minutes wins back.
require('v8').setFlagsFromString('--liftoff-only');
