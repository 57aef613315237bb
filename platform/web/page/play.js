// The /play page: the whole game in the page, recorded as a journal as the desktop game records
// one. The player's local table (the same 1001-byte file) and settings live in the browser's
// storage between visits; a game that takes a row of the local table is sent to this service as
// inet sends one (the journal of the run so far, once it holds the name), and the answer is shown.
// window.quorixPlay tells tests what happened: {sent: [answers], ended: exit code or null};
// window.quorixDump() gives the game's state as game-script dumps it.
'use strict';

(() => {
  const canvas = document.getElementById('screen');
  const stored = {local: 'quorix.local.dat', config: 'quorix.config.ini'};
  const files = {local: '/data/local.dat', config: '/config.ini', global: '/data/global.dat'};
  const journalPath = '/replays/play.qrj';
  window.quorixPlay = {sent: [], ended: null};
  let game = null;
  window.quorixDump = () => (game ? JSON.parse(game.UTF8ToString(game._web_dump())) : null);

  const toBase64 = (bytes) => { let s = ''; for (const b of bytes) s += String.fromCharCode(b); return btoa(s); };
  const fromBase64 = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
  const read = (path) => { try { return game.FS.readFile(path); } catch (e) { return null; } };
  const same = (a, b) => a && b && a.length === b.length && a.every((v, i) => v === b[i]);

  // The player's own files from the browser's storage; a local table of any other size is not one.
  function restore(globalTable) {
    const local = localStorage.getItem(stored.local);
    if (local) {
      const bytes = fromBase64(local);
      if (bytes.length === 1001) game.FS.writeFile(files.local, bytes);
    }
    const config = localStorage.getItem(stored.config);
    if (config) game.FS.writeFile(files.config, fromBase64(config));
    if (globalTable && globalTable.length === 1001) game.FS.writeFile(files.global, globalTable);
  }

  async function answerOf(response) {
    let body = {};
    try { body = await response.json(); } catch (e) { /* not JSON */ }
    // Still being checked: asked again where the service says, as inet does.
    for (let tries = 0; response.status === 202 && tries < 120; ++tries) {
      await new Promise((resolve) => setTimeout(resolve, 1000));
      response = await fetch(response.headers.get('Location') || '/v1/submissions/' + body.journal);
      try { body = await response.json(); } catch (e) { body = {}; }
    }
    return {status: response.status, body};
  }

  function describe(answer) {
    const games = (answer.body.games || []).filter((g) => g.status !== 'already known');
    if (answer.status !== 200 || !answer.body.accepted)
      return 'The game was not taken: ' + (answer.body.error || answer.body.reason || 'status ' + answer.status);
    if (!games.length) return 'The game is known to the Internet table already.';
    return games.map((g) => `${g.name || 'NONAME'} ${g.score}: ${g.place ? 'place ' + g.place + ' on the Internet table'
      : g.status}`).join('; ');
  }

  async function send(bytes) {
    QuorixPage.say('Sending your game to the Internet table…');
    try {
      const answer = await answerOf(await fetch('/v1/submissions', {
        method: 'POST', headers: {'Content-Type': 'application/octet-stream'}, body: bytes,
      }));
      window.quorixPlay.sent.push(answer);
      QuorixPage.say(describe(answer));
    } catch (error) {
      window.quorixPlay.sent.push({status: 0, body: {error: String(error)}});
      QuorixPage.say('Your game could not be sent: ' + error);
    }
  }

  // Looks at the game's files now and then: a changed local table is kept in the browser and, once
  // the journal has grown past that moment (it then holds the name typed), the run is sent.
  function watchFiles() {
    let local = read(files.local), config = read(files.config);
    let waitingFrom = -1;  // the journal's size when the table changed; -1: nothing to send
    setInterval(() => {
      if (!game) return;
      const nowLocal = read(files.local), nowConfig = read(files.config);
      const journal = read(journalPath);
      if (nowLocal && nowLocal.length === 1001 && !same(nowLocal, local)) {
        local = nowLocal;
        localStorage.setItem(stored.local, toBase64(nowLocal));
        waitingFrom = journal ? journal.length : 0;
      }
      if (nowConfig && !same(nowConfig, config)) {
        config = nowConfig;
        localStorage.setItem(stored.config, toBase64(nowConfig));
      }
      if (waitingFrom >= 0 && journal && journal.length > waitingFrom) {
        waitingFrom = -1;
        send(journal.slice());
      }
    }, 250);
  }

  QuorixPage.fit(canvas);
  QuorixPage.input(canvas, () => game);
  document.getElementById('again').addEventListener('click', () => location.reload());
  QuorixPage.say('Loading the game…');
  Promise.all([
    QuorixPage.load(),
    fetch('/v1/global.dat').then((r) => (r.ok ? r.arrayBuffer() : null)).catch(() => null),
  ]).then(async ([, globalTable]) => {
    game = await QuorixPage.instance(canvas, {
      quorixGameEnded(exitCode) {
        window.quorixPlay.ended = exitCode;
        document.getElementById('again').hidden = false;
      },
    });
    restore(globalTable ? new Uint8Array(globalTable) : null);
    QuorixPage.say('');
    canvas.focus();
    watchFiles();
    game.ccall('web_play', 'number', [], [], {async: true});
  }).catch((error) => QuorixPage.say('The game cannot start: ' + (error.message || error)));
})();
