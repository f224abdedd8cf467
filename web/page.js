// The page: a pasted or dropped dump into its file, a dropped file into its
// dump.  Files are read in pieces, with a pause for the page between them,
// so that a large one neither freezes the tab nor fills its memory beyond
// the bytes it makes.
'use strict';

(async () => {
  const $ = (id) => document.getElementById(id);
  const hl = await window.hexloomReady;
  $('version').textContent = hl.version;
  $('kernels').textContent = hl.kernelSet;
  document.body.dataset.ready = '';

  // Work between pauses: long enough to go fast, short enough for a frame.
  const kSlice = 16;
  const pause = () => new Promise((resume) => setTimeout(resume, 0));
  const kShownDump = 4 << 20;

  let decodedUrl = null;
  let dumpUrl = null;

  // The last component: a download cannot make folders.
  const baseName = (name) => name.split(/[/\\]/).pop();

  const show = (element, on) => { element.hidden = !on; };
  const say = (element, text, error = false) => {
    element.textContent = text;
    element.className = error ? 'error' : '';
  };
  const enable = (link, on) => {
    link.setAttribute('aria-disabled', String(!on));
    link.tabIndex = on ? 0 : -1;
  };

  // Reads a file in pieces, each given to take, with the progress shown.
  async function readInPieces(file, progress, take) {
    show(progress, true);
    progress.value = 0;
    const reader = file.stream().getReader();
    let done = 0;
    let since = performance.now();
    try {
      for (;;) {
        const { value, done: ended } = await reader.read();
        if (ended) break;
        take(value);
        done += value.length;
        if (performance.now() - since > kSlice) {
          progress.value = file.size > 0 ? done / file.size : 1;
          await pause();
          since = performance.now();
        }
      }
    } finally {
      show(progress, false);
    }
  }

  // --- A dump into its file.

  let decodedBlob = null;

  function offerDecoded(report, blob, verdict = '') {
    decodedBlob = blob;
    if (decodedUrl) URL.revokeObjectURL(decodedUrl);
    decodedUrl = URL.createObjectURL(blob);
    const bytes = `${blob.size} byte${blob.size === 1 ? '' : 's'}`;
    const refused = $('save-refused');
    show($('report'), true);
    $('report').textContent = report.text;
    show($('save-row'), true);
    if (report.header !== 0) {
      say($('dump-result'), `${bytes}, but the dump gives no name: hexloom would make no file.`);
      $('save-as').value = '';
    } else if (report.nameRefusal !== null) {
      say($('dump-result'), `${bytes}, but hexloom refuses the dump's name "${report.name}": ${report.nameRefusal}.`);
      $('save-as').value = '';
    } else {
      say($('dump-result'), `${bytes}${verdict}, to be saved as "${report.name}".`);
      $('save-as').value = baseName(report.name);
    }
    show(refused, false);
    checkSaveAs();
  }

  // The name the download takes: the header's, or the one typed, where
  // hexloom would take it.
  function checkSaveAs() {
    const name = $('save-as').value;
    const why = name === '' ? 'give a name to save the bytes under' : hl.nameRefusal(name);
    const link = $('download');
    enable(link, why === null && decodedBlob !== null);
    if (why === null) {
      link.href = decodedUrl;
      link.download = baseName(name);
      link.textContent = `Download ${baseName(name)}`;
    } else {
      link.removeAttribute('href');
      link.textContent = 'Download';
    }
    const refused = $('save-refused');
    refused.textContent = why ?? '';
    show(refused, why !== null && name !== '');
  }

  // Runs take on the pasted text, if there is one; its errors are said.
  function withPasted(take) {
    const text = $('text').value;
    if (text === '') {
      say($('dump-result'), 'Paste a dump first.', true);
      return;
    }
    try {
      take(text);
    } catch (error) {
      say($('dump-result'), error.message, true);
    }
  }

  const decodePasted = () => withPasted((text) => {
    const decoded = hl.decode(text);
    offerDecoded(hl.check(text, { label: 'pasted dump' }), new Blob([decoded.data]));
  });

  // The pasted text in whatever form, made hexloom-dump's dump of its bytes
  // first; a text that names no file takes the name typed, or one of ours.
  const kVerdicts = [' (every byte proven)', ' (not all recovered)', ' (recovered, but nothing proves them)'];
  const repairPasted = () => withPasted((text) => {
    let { dump, report } = hl.repair(text, { label: 'pasted text' });
    if (dump.length === 0 && report.form !== 'none') {
      const typed = $('save-as').value;
      const name = typed !== '' && hl.nameRefusal(typed) === null ? typed : 'repaired.bin';
      ({ dump, report } = hl.repair(text, { label: 'pasted text', name }));
    }
    if (dump.length === 0) {
      show($('report'), true);
      $('report').textContent = report.text;
      decodedBlob = null;
      checkSaveAs();
      say($('dump-result'), 'Nothing recovered: the text is no dump in a form known.', true);
      return;
    }
    const checked = hl.check(dump, { label: 'pasted text' });
    offerDecoded({ ...checked, text: report.text }, new Blob([hl.decode(dump).data]),
      kVerdicts[report.status]);
  });

  async function decodeFile(file) {
    say($('dump-result'), `Decoding ${file.name}…`);
    try {
      const decoder = new hl.Decoder();
      const checker = new hl.Checker({ label: file.name });
      const parts = [];
      await readInPieces(file, $('dump-progress'), (piece) => {
        parts.push(decoder.feed(piece));
        checker.feed(piece);
      });
      parts.push(decoder.finish());
      offerDecoded(checker.finish(), new Blob(parts));
    } catch (error) {
      say($('dump-result'), `${file.name}: ${error.message}`, true);
    }
  }

  // --- A file into its dump.

  let plainFile = null;

  async function makeDump() {
    const file = plainFile;
    if (file === null) return;
    const name = $('dump-name').value;
    const why = hl.nameRefusal(name);
    show($('dump-row'), false);
    show($('dump'), false);
    if (why !== null) {
      say($('file-result'), `"${name}": ${why}; give another name for the dump.`, true);
      show($('name-row'), true);
      $('dump-name').focus();
      return;
    }
    say($('file-result'), `Making the dump of ${file.name}…`);
    try {
      const encoder = new hl.Encoder(name, { crlf: $('crlf').checked, size: file.size });
      const parts = [];
      await readInPieces(file, $('file-progress'), (piece) => parts.push(encoder.feed(piece)));
      parts.push(encoder.finish());
      const blob = new Blob(parts, { type: 'text/plain' });
      if (dumpUrl) URL.revokeObjectURL(dumpUrl);
      dumpUrl = URL.createObjectURL(blob);
      const link = $('dump-download');
      link.href = dumpUrl;
      link.download = `${baseName(name)}.dump`;
      say($('file-result'), `The dump of ${file.size} bytes under the name "${name}": ${blob.size} bytes of text.`);
      show($('dump-row'), true);
      show($('name-row'), true);
      const small = blob.size <= kShownDump;
      $('copy').disabled = !small;
      $('dump').value = small ? await blob.text() : '';
      show($('dump'), small);
    } catch (error) {
      say($('file-result'), `${file.name}: ${error.message}`, true);
    }
  }

  function takePlainFile(file) {
    plainFile = file;
    $('dump-name').value = file.name;
    makeDump();
  }

  // --- Wiring.

  function dropZone(zone, input, take) {
    input.addEventListener('change', () => {
      if (input.files.length > 0) take(input.files[0]);
      input.value = '';
    });
    zone.addEventListener('dragover', (event) => {
      event.preventDefault();
      zone.classList.add('over');
    });
    zone.addEventListener('dragleave', () => zone.classList.remove('over'));
    zone.addEventListener('drop', (event) => {
      event.preventDefault();
      zone.classList.remove('over');
      const file = event.dataTransfer?.files?.[0];
      if (file) take(file);
    });
  }
  // A file dropped elsewhere is not opened in place of the page.
  for (const type of ['dragover', 'drop']) window.addEventListener(type, (event) => event.preventDefault());

  $('decode').addEventListener('click', decodePasted);
  $('repair').addEventListener('click', repairPasted);
  $('save-as').addEventListener('input', checkSaveAs);
  dropZone($('drop-dump'), $('dump-file'), decodeFile);
  dropZone($('drop-file'), $('plain-file'), takePlainFile);
  $('make').addEventListener('click', makeDump);
  $('dump-name').addEventListener('keydown', (event) => {
    if (event.key === 'Enter') makeDump();
  });
  $('crlf').addEventListener('change', makeDump);
  $('copy').addEventListener('click', async () => {
    try {
      await navigator.clipboard.writeText($('dump').value);
      say($('file-result'), 'The dump is copied.');
    } catch {
      // Without the clipboard's permission (from disk, say): selected, for Ctrl-C.
      $('dump').select();
      say($('file-result'), 'The dump is selected: copy it with Ctrl-C.');
    }
  });
  for (const link of [$('download'), $('dump-download')]) enable(link, link.id === 'dump-download');
})().catch((error) => {
  document.body.dataset.failed = error.message;
  const note = document.createElement('p');
  note.className = 'error';
  note.textContent = `hexloom could not start: ${error.message}`;
  document.querySelector('main').prepend(note);
});
