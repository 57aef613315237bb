// What the watch and play pages share: the program's instances (compiled once, data fetched once),
// the canvas scaled to fit the page between black bars, the page's keys and pointer as the game's
// keys and clicks, and the sound (the game's mix through Web Audio, the music's recordings).
'use strict';

const QuorixPage = (() => {
  // event.code -> [virtual key, device key], the codes a PC keyboard gives the game.
  const keys = {
    Escape: [0x1b, 0x01], Backspace: [0x08, 0x0e], Tab: [0x09, 0x0f], Enter: [0x0d, 0x1c],
    NumpadEnter: [0x0d, 0x9c], Space: [0x20, 0x39], ShiftLeft: [0x10, 0x2a], ShiftRight: [0x10, 0x36],
    ControlLeft: [0x11, 0x1d], ControlRight: [0x11, 0x9d], ArrowLeft: [0x25, 0xcb], ArrowUp: [0x26, 0xc8],
    ArrowRight: [0x27, 0xcd], ArrowDown: [0x28, 0xd0], Comma: [0xbc, 0x33], Period: [0xbe, 0x34],
    Minus: [0xbd, 0x0c], PageUp: [0x21, 0xc9], PageDown: [0x22, 0xd1], Home: [0x24, 0xc7], End: [0x23, 0xcf],
    Insert: [0x2d, 0xd2], Delete: [0x2e, 0xd3],
  };
  const letterScans = [0x1e, 0x30, 0x2e, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1f, 0x14, 0x16, 0x2f, 0x11, 0x2d, 0x15, 0x2c];
  const keypadScans = [0x52, 0x4f, 0x50, 0x51, 0x4b, 0x4c, 0x4d, 0x47, 0x48, 0x49];
  const fScans = [0x3b, 0x3c, 0x3d, 0x3e, 0x3f, 0x40, 0x41, 0x42, 0x43, 0x44, 0x57, 0x58];
  for (let i = 0; i < 26; ++i) keys['Key' + String.fromCharCode(65 + i)] = [0x41 + i, letterScans[i]];
  for (let d = 0; d < 10; ++d) {
    keys['Digit' + d] = [0x30 + d, d === 0 ? 0x0b : 0x01 + d];
    keys['Numpad' + d] = [0x60 + d, keypadScans[d]];
  }
  for (let f = 1; f <= 12; ++f) keys['F' + f] = [0x6f + f, fScans[f - 1]];

  // The program: compiled once, its data fetched once, for every instance the page makes.
  let compiled = null;
  let data = null;
  function load() {
    if (!compiled) {
      compiled = fetch('/web/quorix.wasm').then((r) => {
        if (!r.ok) throw new Error('the game program could not be loaded (' + r.status + ')');
        return WebAssembly.compileStreaming ? WebAssembly.compileStreaming(r) : r.arrayBuffer().then(WebAssembly.compile);
      });
      data = fetch('/web/quorix.data').then((r) => {
        if (!r.ok) throw new Error('the game data could not be loaded (' + r.status + ')');
        return r.arrayBuffer();
      });
    }
    return Promise.all([compiled, data]);
  }

  // The picture: 800 x 600 kept, the canvas's place the largest 4:3 the stage holds.
  function fit(canvas) {
    const stage = canvas.parentElement;
    const place = () => {
      const w = stage.clientWidth, h = stage.clientHeight;
      const scale = Math.min(w / 800, h / 600);
      const cw = Math.floor(800 * scale), ch = Math.floor(600 * scale);
      canvas.style.width = cw + 'px';
      canvas.style.height = ch + 'px';
      canvas.style.left = Math.floor((w - cw) / 2) + 'px';
      canvas.style.top = Math.floor((h - ch) / 2) + 'px';
    };
    window.addEventListener('resize', place);
    place();
  }

  function gamePoint(canvas, event) {
    const r = canvas.getBoundingClientRect();
    const x = Math.floor((event.clientX - r.left) * 800 / r.width);
    const y = Math.floor((event.clientY - r.top) * 600 / r.height);
    return [Math.max(0, Math.min(799, x)), Math.max(0, Math.min(599, y))];
  }

  // Sound: one AudioContext per page, the instance's mix pulled block by block, music recordings
  // decoded once and played from their start as the game starts a song.
  let context = null;
  const recordings = new Map();
  function audioContext() {
    if (!context) {
      const Context = window.AudioContext || window.webkitAudioContext;
      if (!Context) return null;
      try {
        context = new Context({sampleRate: 44100});
      } catch (e) {
        context = new Context();
      }
      // A page may sound only after the visitor did something in it.
      const resume = () => { if (context.state === 'suspended') context.resume(); };
      window.addEventListener('keydown', resume);
      window.addEventListener('pointerdown', resume);
    }
    return context;
  }
  function recording(name) {
    if (!recordings.has(name)) {
      const ctx = audioContext();
      recordings.set(name, fetch('/web/music/' + encodeURIComponent(name) + '.ogg')
        .then((r) => (r.ok ? r.arrayBuffer() : Promise.reject(new Error(r.status))))
        .then((bytes) => ctx.decodeAudioData(bytes))
        .catch(() => null));
    }
    return recordings.get(name);
  }
  function sound(getGame) {
    let node = null, gain = null, muted = false, song = null, wanted = 0;
    const stopSong = () => {
      ++wanted;  // a recording still on its way, or passes still to come, stay silent
      if (song) { try { song.stop(); } catch (e) { /* already stopped */ } song = null; }
    };
    return {
      open() {
        const ctx = audioContext();
        if (!ctx) return false;
        gain = ctx.createGain();
        gain.connect(ctx.destination);
        node = ctx.createScriptProcessor(2048, 0, 2);
        node.onaudioprocess = (event) => {
          const game = getGame();
          const left = event.outputBuffer.getChannelData(0), right = event.outputBuffer.getChannelData(1);
          if (!game) { left.fill(0); right.fill(0); return; }
          const frames = left.length;
          const at = game._web_mix(frames) >> 1;
          const mix = game.HEAP16;
          for (let i = 0; i < frames; ++i) {
            left[i] = mix[at + 2 * i] / 32768;
            right[i] = mix[at + 2 * i + 1] / 32768;
          }
        };
        node.connect(gain);
        return true;
      },
      close() {
        stopSong();
        if (node) { node.disconnect(); node.onaudioprocess = null; node = null; }
        if (gain) { gain.disconnect(); gain = null; }
      },
      mute(on) {
        muted = on;
        if (gain) gain.gain.value = on ? 0 : 1;
      },
      // A recording is one pass and its ring-out: each further pass starts a pass's length after
      // the one before, over the last one's ring-out, as the synthesizer plays them.
      music(name, passes, passMs) {
        stopSong();
        const ticket = wanted;
        if (!name || !gain) return;
        recording(name).then((buffer) => {
          if (!buffer || ticket !== wanted || !gain) return;
          const ctx = audioContext();
          const pass = passMs > 0 ? passMs / 1000 : buffer.duration;
          const start = ctx.currentTime;
          const sources = [];
          let next = 0;
          // Passes are scheduled a few at a time, as the music goes on.
          const schedule = () => {
            if (ticket !== wanted) return;
            while (next < passes && start + next * pass < ctx.currentTime + 4 * pass + 1) {
              const source = ctx.createBufferSource();
              source.buffer = buffer;
              source.connect(gain);
              source.start(start + next * pass);
              sources.push(source);
              ++next;
            }
            if (next < passes) setTimeout(schedule, 1000 * pass);
          };
          song = {stop() { for (const s of sources) { try { s.stop(); } catch (e) { /* not started */ } } }};
          schedule();
        });
      },
      get muted() { return muted; },
    };
  }

  // The sound effects: one pack, fetched once the first picture is up (or when the program asks
  // for a sound first), and unpacked into each instance's game folder.
  let soundPack = null;
  function sounds() {
    if (!soundPack) {
      soundPack = fetch('/web/sounds.pack')
        .then((r) => (r.ok ? r.arrayBuffer() : Promise.reject(new Error('the sounds could not be loaded (' + r.status + ')'))))
        .then((buffer) => {
          const bytes = new Uint8Array(buffer), files = [];
          let at = 0;
          const line = () => {
            const end = bytes.indexOf(10, at);
            const text = new TextDecoder().decode(bytes.subarray(at, end));
            at = end + 1;
            return text;
          };
          while (at < bytes.length) {
            const name = line(), size = Number(line());
            files.push([name, bytes.subarray(at, at + size)]);
            at += size;
          }
          return files;
        });
    }
    return soundPack;
  }
  function unpackSounds(game, state) {
    if (state.asked) return;
    state.asked = true;
    sounds().then((files) => {
      for (const [name, data] of files) game.FS.writeFile('/data/' + name, data);
    }).catch((error) => console.warn(String(error))).finally(() => { state.done = true; });
  }

  // A fresh instance of the program; handlers are the page's Module.quorix* callbacks.
  async function instance(canvas, handlers) {
    const [module, bytes] = await load();
    const context2d = canvas.getContext('2d');
    let game = null;
    const soundState = {asked: false, done: false};
    const made = await QuorixGame(Object.assign({
      locateFile: (name) => '/web/' + name,
      instantiateWasm(imports, done) {
        WebAssembly.instantiate(module, imports).then((i) => done(i, module));
        return {};
      },
      getPreloadedPackage: () => bytes,
      print: (line) => console.log(line),
      printErr: (line) => console.warn(line),
      quorixPicture(rgba, width, height) {
        // When the first picture reached the page, from the start of its navigation (a figure of bench/).
        if (!window.quorixFirstPictureAt) window.quorixFirstPictureAt = performance.now();
        if (game) unpackSounds(game, soundState);
        context2d.putImageData(new ImageData(new Uint8ClampedArray(rgba), width, height), 0, 0);
      },
      quorixSound: sound(() => game),
      quorixSoundsPending() {
        if (game) unpackSounds(game, soundState);
        return !soundState.done;
      },
    }, handlers));
    game = made;
    return game;
  }

  // The page's keys and pointer to the instance getGame() returns. onKey(event) may take a key
  // for the page itself (returns true).
  function input(canvas, getGame, onKey) {
    const key = (down) => (event) => {
      if (onKey && onKey(event, down)) { event.preventDefault(); return; }
      const code = keys[event.code];
      const game = getGame();
      if (!code || !game || event.altKey || event.metaKey) return;
      event.preventDefault();
      game._web_key(down ? 1 : 0, code[0], code[1]);
    };
    window.addEventListener('keydown', key(true));
    window.addEventListener('keyup', key(false));
    canvas.addEventListener('pointermove', (event) => {
      const game = getGame();
      if (game) game._web_pointer(...gamePoint(canvas, event), 0);
    });
    canvas.addEventListener('pointerdown', (event) => {
      const game = getGame();
      canvas.focus();
      if (!game || (event.button !== 0 && event.button !== 2)) return;
      event.preventDefault();
      game._web_pointer(...gamePoint(canvas, event), event.button === 0 ? 1 : 2);
    });
    canvas.addEventListener('contextmenu', (event) => event.preventDefault());
    window.addEventListener('focus', () => { const g = getGame(); if (g) g._web_focus(1); });
    window.addEventListener('blur', () => { const g = getGame(); if (g) g._web_focus(0); });
  }

  function say(text) { document.getElementById('message').textContent = text; }

  return {load, fit, instance, input, say};
})();
