// The /watch/HASH page: the kept journal played in the page by the game itself, with the
// controls of the desktop's replay and a bar to jump to any moment. A jump forward runs the same
// instance on without showing; a jump back starts a fresh instance run forward to that frame.
// Query: speed=N starts at N×, end=1 runs straight to the end, pictures=F,F,... keeps the
// picture shown at those frames (window.quorixPictures, PNG data URLs, for tests).
// When the journal ends, window.quorixResult holds {refused, message, dump}.
'use strict';

(() => {
  const canvas = document.getElementById('screen');
  const $ = (id) => document.getElementById(id);
  const hash = (location.pathname.match(/\/watch\/([0-9a-f]{64})$/) || [])[1];
  const query = new URLSearchParams(location.search);
  const wantedPictures = (query.get('pictures') || '').split(',').filter((s) => /^\d+$/.test(s)).map(Number);
  window.quorixPictures = {};
  window.quorixResult = null;

  let game = null;       // the instance now shown
  let generation = 0;    // instances made so far; callbacks of an older one are ignored
  let journal = null;    // the journal's bytes
  let frame = 0, lastFrame = 0, paused = false, speed = 1, forward = false, ended = false;

  const showState = () => {
    $('play').textContent = paused ? 'Play' : 'Pause';
    $('frame').textContent = 'frame ' + frame + ' / ' + lastFrame + (forward ? ' …' : '');
    if (document.activeElement !== $('position')) $('position').value = String(frame);
    $('position').max = String(lastFrame);
    $('speed').value = String(speed);
  };

  // A fresh instance from the journal's start; with target it runs forward to that frame first.
  async function start(target, startPaused) {
    const mine = ++generation;
    if (game) game._web_control(5, 0);  // the old one leaves at its next frame
    game = null;
    ended = false;
    const made = await QuorixPage.instance(canvas, {
      quorixStatus(f, last, p, s, fw) {
        if (mine !== generation) return;
        frame = f; lastFrame = last; paused = p; speed = s; forward = fw;
        showState();
      },
      quorixPictureOfFrame(f) {
        if (mine === generation) window.quorixPictures[f] = canvas.toDataURL('image/png');
      },
      quorixDone(refused, message, dump) {
        if (mine !== generation) return;
        ended = true;
        window.quorixResult = {refused, message, dump};
        QuorixPage.say(refused ? 'This journal cannot be shown: ' + message : 'The journal ends here: ' + message);
      },
    });
    if (mine !== generation) return;
    game = made;
    const at = game._malloc(journal.length);
    game.HEAPU8.set(journal, at);
    game._web_control(2, speed);
    if (startPaused) game._web_control(0, 1);
    if (target > 0) game._web_control(3, target);
    if (query.get('end') === '1' && mine === 1) game._web_control(4, 0);
    for (const f of wantedPictures) game._web_picture_at(f);
    game.ccall('web_watch', 'number', ['number', 'number', 'number'], [at, journal.length, 1], {async: true});
  }

  function jump(target) {
    if (game && !ended && target >= frame) {
      game._web_control(3, target);
    } else {
      start(target, paused);
    }
  }

  $('play').addEventListener('click', () => { if (game) game._web_control(0, paused ? 0 : 1); });
  $('step').addEventListener('click', () => { if (game) game._web_control(1, 0); });
  $('speed').addEventListener('change', () => { speed = Number($('speed').value); if (game) game._web_control(2, speed); });
  $('end').addEventListener('click', () => { if (game) game._web_control(4, 0); });
  $('position').addEventListener('change', () => jump(Number($('position').value)));

  // The desktop replay's keys: Space pause, Right one frame, 1 to 5 the speed, E the end.
  QuorixPage.input(canvas, () => null, (event, down) => {
    if (!down || !game || event.target === $('position')) return false;
    if (event.code === 'Space') { game._web_control(0, paused ? 0 : 1); return true; }
    if (event.code === 'ArrowRight' || event.code === 'Period') { game._web_control(1, 0); return true; }
    if (event.code === 'KeyE') { game._web_control(4, 0); return true; }
    const digit = /^(Digit|Numpad)([1-5])$/.exec(event.code);
    if (digit) { speed = 1 << (Number(digit[2]) - 1); game._web_control(2, speed); return true; }
    return false;
  });
  QuorixPage.fit(canvas);

  if (!hash) {
    QuorixPage.say('No such game: the address names no journal.');
    return;
  }
  $('journal').href = '/v1/journals/' + hash;
  const s = Number(query.get('speed'));
  if ([1, 2, 4, 8, 16].includes(s)) speed = s;
  QuorixPage.say('Loading the game…');
  Promise.all([
    fetch('/v1/journals/' + hash).then((r) => {
      if (r.status === 404) throw new Error('this service keeps no game of that name');
      if (!r.ok) throw new Error('the journal could not be fetched (' + r.status + ')');
      return r.arrayBuffer();
    }),
    QuorixPage.load(),
  ]).then(([bytes]) => {
    journal = new Uint8Array(bytes);
    QuorixPage.say('');
    return start(0, false);
  }).catch((error) => {
    window.quorixResult = {refused: true, message: String(error.message || error), dump: ''};
    QuorixPage.say('The game cannot be shown: ' + (error.message || error));
  });
})();
