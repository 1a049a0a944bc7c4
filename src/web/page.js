// The page: the window's controls and handlers, with the engine in workers.
'use strict';

const $ = (id) => document.getElementById(id);

const kMaxValues = 9;
const kSolvableDraws = 100;  // targets a generator draws at most for "Solvable targets only"
const kMaxTableTargets = 20000;  // most targets one map covers, as the engine's table
const kNumber = new Intl.NumberFormat('en-US');

// ---------------------------------------------------------------------------
// Workers. Each runs one engine call at a time; a new call, or a stop, ends
// the worker that is busy and starts a fresh one from the compiled module.

let wasmModule = null;

class EngineWorker {
  constructor() {
    this.handler = null;
    this.pending = null;
    this.spawn();
  }
  spawn() {
    this.ready = false;
    this.busy = false;
    this.worker = new Worker('worker.js');
    this.worker.onmessage = (e) => this.take(e.data);
    this.worker.onerror = (e) => this.fail(e.message || 'the engine could not start');
    this.worker.postMessage({ cmd: 'init', module: wasmModule });
  }
  run(cmd, args, handler) {
    if (this.busy) this.restart();
    this.handler = handler;
    this.busy = true;
    if (this.ready) this.worker.postMessage({ cmd, args });
    else this.pending = { cmd, args };
  }
  restart() {
    this.worker.terminate();
    this.handler = null;
    this.pending = null;
    this.spawn();
  }
  take(batch) {
    for (const m of batch) {
      if (m.kind === 'ready') {
        this.ready = true;
        if (this.pending) this.worker.postMessage(this.pending);
        this.pending = null;
        continue;
      }
      if (m.kind === 'end' || m.kind === 'failed') this.busy = false;
      if (this.handler) this.handler(m);
    }
  }
  fail(text) {
    this.busy = false;
    if (this.handler) this.handler({ kind: 'failed', text, nums: [] });
  }
}

const workers = {};
function worker(name) {
  if (!workers[name]) workers[name] = new EngineWorker();
  return workers[name];
}

// ---------------------------------------------------------------------------
// Reading the problem. Each field says what is wrong with it.

const valueEdit = (i) => $('V' + i + 'Edt');

function readInt(text, lo, hi, what) {
  const s = String(text).trim().replace(/^[\u2212\u2013]/, '-');
  if (!/^[+-]?\d+$/.test(s)) return { error: `${what}: enter a whole number from ${fmtSigned(lo)} to ${hi}.` };
  const v = Number(s);
  if (v < lo || v > hi) return { error: `${what}: ${s} is out of range; enter a whole number from ${fmtSigned(lo)} to ${hi}.` };
  return { value: v };
}
const fmtSigned = (v) => (v < 0 ? '\u2212' + -v : String(v));

function opsOfBoxes() {
  return ($('PlusBox').checked ? '+' : '') + ($('MinusBox').checked ? '-' : '') +
         ($('TimesBox').checked ? '*' : '') + ($('DivideBox').checked ? '/' : '');
}

function nbrvars() { return Number($('Nbrvarsedt').value); }

// The problem as the fields hold it, or the first error, with its field.
function readProblem() {
  const values = [];
  for (let i = 1; i <= nbrvars(); i++) {
    const r = readInt(valueEdit(i).value, -999, 999, 'Value ' + i);
    if (r.error) return { error: r.error, field: valueEdit(i) };
    values.push(r.value);
  }
  const t = readInt($('TargetEdt').value, -9999, 9999, 'Target');
  if (t.error) return { error: t.error, field: $('TargetEdt') };
  const m = readInt($('MaxToShow').value, 1, 1000, 'Max solutions to show');
  if (m.error) return { error: m.error, field: $('MaxToShow') };
  return {
    problem: {
      values, target: t.value, ops: opsOfBoxes(), useAll: $('UseAllBox').checked,
      filter: $('Filterbox').checked, max: m.value,
    },
  };
}

function showInputError(text, field) {
  const box = $('InputError');
  for (const f of document.querySelectorAll('[aria-invalid]')) f.removeAttribute('aria-invalid');
  // Left alone when nothing changes: a change costs a frame before the next answer.
  if (box.hidden === !text && box.textContent === (text || '') && !field) return;
  box.hidden = !text;
  box.textContent = text || '';
  if (field) {
    field.setAttribute('aria-invalid', 'true');
    field.focus();
  }
}

// ---------------------------------------------------------------------------
// NbrvarsedtChange: the fields in use show, and all nine are reset to 1..9.

function setNbrvars(n) {
  const changed = nbrvars() !== n;
  $('Nbrvarsedt').value = String(n);
  if (changed) nbrvarsChange();
}
function nbrvarsChange() {
  const n = nbrvars();
  for (let i = 1; i <= kMaxValues; i++) {
    valueEdit(i).hidden = i > n;
    valueEdit(i).value = String(i);
  }
}

// ---------------------------------------------------------------------------
// The results area and the labels, as the engine writes them.

let memo = ['Solutions display here'];
let memoDrawn = true;
function drawMemo() {
  if (memoDrawn) return;
  memoDrawn = true;
  $('Memo2').textContent = memo.join('\n');
}
function memoChanged() {
  if (!memoDrawn) return;
  memoDrawn = false;
  requestAnimationFrame(drawMemo);
}

let searching = false;
let searchStart = 0;

// Evaluate gives way to Stop once a search has lasted this long, in
// milliseconds: a short search is over before then, and drawing the change
// at once would hold its answer back by a frame.
const kShowStopAfter = 100;
let busyTimer = 0;
let busyShown = false;

function setSearching(on) {
  searching = on;
  clearTimeout(busyTimer);
  if (on) busyTimer = setTimeout(() => showBusy(true), kShowStopAfter);
  else showBusy(false);
}

function showBusy(on) {
  if (busyShown === on) return;
  busyShown = on;
  const stopHadFocus = document.activeElement === $('StopBtn');
  $('StopBtn').hidden = !on;
  $('EvalBtn').hidden = on;
  $('Progress').hidden = !on;
  document.body.classList.toggle('busy', on);
  if (on) $('StopBtn').focus();
  else if (stopHadFocus) $('EvalBtn').focus();
}

function evalBtnClick() {
  if (!engineReady) return;
  const r = readProblem();
  if (r.error) {
    showInputError(r.error, r.field);
    return;
  }
  showInputError('');
  solve(r.problem);
}

let lastProgress = null;

// The last run's labels, emptied when the new run's first lines come, so
// that nothing is drawn in between.
function clearLabels() {
  for (const id of ['Countlbl', 'AllCountlbl', 'Timelbl', 'Statuslbl', 'Sides', 'ProgressText']) $(id).textContent = '';
  $('Sides').hidden = true;
  $('ProgressBar').value = 0;
}

function solve(problem) {
  lastProgress = null;
  // With no operator the engine only says so; nothing runs long enough for Stop.
  setSearching(problem.ops !== '');
  searchStart = performance.now();
  document.body.dataset.search = 'running';
  let sides = [];
  let first = true;
  worker('search').run('search', { ...problem, walk: walkAlone }, (m) => {
    if (first) {
      first = false;
      clearLabels();
    }
    switch (m.kind) {
      case 'clear': memo = []; memoChanged(); break;
      case 'append': memo.push(m.text); memoChanged(); break;
      case 'set': if (m.nums[0] < memo.length) memo[m.nums[0]] = m.text; memoChanged(); break;
      case 'count': $('Countlbl').textContent = m.text; break;
      case 'time': $('Timelbl').textContent = m.text; break;
      case 'message': showInputError(m.text); break;
      case 'progress': showProgress(m.nums); break;
      case 'done':
        drawMemo();
        setSearching(false);
        document.body.dataset.searchMs = String(performance.now() - searchStart);
        document.body.dataset.engineMs = String(m.nums[1]);
        break;
      case 'end': document.body.dataset.search = 'done'; break;
      case 'counting': $('AllCountlbl').textContent = 'counting\u2026'; break;
      case 'inall': $('AllCountlbl').textContent = 'of ' + kNumber.format(m.nums[0]) + ' in all'; break;
      case 'below': case 'above':
        sides.push((m.kind === 'below' ? 'Below: ' : 'Above: ') + m.text);
        $('Sides').textContent = sides.join('\n');
        $('Sides').hidden = false;
        break;
      case 'failed':
        drawMemo();
        setSearching(false);
        showInputError('The search failed: ' + m.text);
        document.body.dataset.search = 'failed';
        break;
    }
  });
}

function showProgress([size, first, last, done, inSize]) {
  lastProgress = { size, last };
  const share = inSize > 0 ? done / inSize : 0;
  const seconds = (performance.now() - searchStart) / 1000;
  $('ProgressBar').value = share;
  $('ProgressText').textContent = `size ${size}` + (first !== last ? ` of ${first}..${last}` : '') +
    `, ${(Math.floor(share * 1000) / 10).toFixed(1)}%, ${seconds.toFixed(1)} s`;
}

function stopBtnClick() {
  if (!searching) return;
  // The worker ends at once, in the middle of a walk if need be; what it
  // showed stays.
  worker('search').restart();
  drawMemo();
  setSearching(false);
  document.body.dataset.search = 'stopped';
  // The lines are not the whole answer, and the run's count and timing never came.
  $('AllCountlbl').textContent = '';
  $('Statuslbl').textContent = (lastProgress ? `Stopped in size ${lastProgress.size} of ${lastProgress.last}` : 'Stopped') +
    ': the search did not finish';
}

// ---------------------------------------------------------------------------
// Generate 1 and Generate 2, and "Solvable targets only".

const random = (m) => Math.floor(Math.random() * m);

function gen1BtnClick() {
  const n = nbrvars();
  for (let i = 1; i <= n; i++) valueEdit(i).value = String(10 + random(90));
  $('TargetEdt').value = String(10 + random(90 * n));
  checkMapDraw();
  drawSolvable(() => 10 + random(90 * n));
}

function gen2BtnClick() {
  // The game's pool: two of each of 1..10, one each of 25, 50, 75, 100.
  const pool = [0];
  for (let i = 1; i <= 20; i++) pool.push(Math.floor((i + 1) / 2));
  for (let j = 1; j <= 4; j++) pool.push(25 * j);
  setNbrvars(6);
  // A partial shuffle: six distinct pool positions, each order equally likely.
  let left = 24;
  for (let j = 1; j <= 6; j++) {
    const p = 1 + random(left);
    valueEdit(j).value = String(pool[p]);
    pool[p] = pool[left];
    left--;
  }
  $('TargetEdt').value = String(100 + random(900));
  checkMapDraw();
  drawSolvable(() => 100 + random(900));
}

// The values stay; the target is drawn again until the draw reaches one.
function drawSolvable(drawTarget) {
  const w = worker('solvable');
  if (w.busy) w.restart();
  showInputError('');
  if (!$('SolvableBox').checked) return;
  const r = readProblem();
  if (r.error) return;
  const targets = [r.problem.target];
  while (targets.length < kSolvableDraws) targets.push(drawTarget());
  $('Countlbl').textContent = 'Looking for a solvable target\u2026';
  $('AllCountlbl').textContent = '';
  w.run('solvable', { ...r.problem, targets }, (m) => {
    if (m.kind === 'solvable') {
      const first = m.nums[0];
      $('TargetEdt').value = String(first >= 0 ? targets[first] : targets[targets.length - 1]);
      $('Countlbl').textContent = first >= 0 ? '' : `None of ${targets.length} solvable`;
    } else if (m.kind === 'failed') {
      $('Countlbl').textContent = '';
    }
  });
}

// ---------------------------------------------------------------------------
// The address: a problem in, and "Link to this problem" out.

// walk=1 in the address searches by the walk alone, as the solver's --walk:
// for checking the value reasoning, and for a long search to stop.
const walkAlone = new URLSearchParams(location.search).get('walk') === '1';

function problemFromAddress(search) {
  const q = new URLSearchParams(search);
  if (!q.has('v')) return null;
  const values = q.get('v').split(',');
  if (values.length < 1 || values.length > kMaxValues) {
    return { error: `The address gives ${values.length} values; a problem has 1 to 9.` };
  }
  setNbrvars(values.length);
  values.forEach((v, i) => { valueEdit(i + 1).value = v.trim(); });
  if (q.has('t')) $('TargetEdt').value = q.get('t');
  if (q.has('ops')) {
    // A + in an address reads as a space; x and the two signs are accepted too.
    const ops = q.get('ops').replace(/ /g, '+').replace(/[x\u00d7]/g, '*').replace(/\u00f7/g, '/');
    const bad = ops.replace(/[-+*/]/g, '');
    if (bad) return { error: `The address's operators hold "${bad}"; use any of + - * /.` };
    $('PlusBox').checked = ops.includes('+');
    $('MinusBox').checked = ops.includes('-');
    $('TimesBox').checked = ops.includes('*');
    $('DivideBox').checked = ops.includes('/');
  }
  if (q.has('all')) $('UseAllBox').checked = q.get('all') === '1';
  if (q.has('filter')) $('Filterbox').checked = q.get('filter') !== '0';
  if (q.has('max')) $('MaxToShow').value = q.get('max');
  return readProblem();
}

function addressOf(p) {
  // + stays as it is: it reads back as a space, which the page takes for +.
  return location.href.split(/[?#]/)[0] + `?v=${p.values.join(',')}&t=${p.target}&ops=${p.ops}` +
         `&all=${p.useAll ? 1 : 0}&filter=${p.filter ? 1 : 0}&max=${p.max}`;
}

async function linkBtnClick() {
  const r = readProblem();
  if (r.error) {
    showInputError(r.error, r.field);
    return;
  }
  showInputError('');
  const url = addressOf(r.problem);
  $('LinkHref').href = url;
  $('LinkHref').textContent = url;
  $('LinkOut').hidden = false;
  history.replaceState(null, '', url);
  let note = 'This page\u2019s address is now this problem\u2019s.';
  try {
    await navigator.clipboard.writeText(url);
    note = 'Copied.';
  } catch (e) {
    // No clipboard without permission or outside a secure context: the link shows.
  }
  $('LinkNote').textContent = note;
}

// ---------------------------------------------------------------------------
// The targets map, with the window's colours.

// The window's colours, which read without telling red from green: a reached
// target from pale yellow-green (few solutions) to dark blue (the most), on a
// log scale; reached and not counted yet, pale yellow; not worked out yet,
// grey dots; no expression reaches it, grey under a diagonal hatch, darker the
// further the nearest value that one does. Each as { css, dark }: text goes
// white on the dark ones.
const kCounting = { css: 'rgb(255,236,160)', dark: false };
const kUnknown = { css: 'radial-gradient(rgb(154,154,154) 1px, transparent 1.5px) 0 0 / 4px 4px, rgb(240,240,240)', dark: false };
function rgb(c) {
  const [r, g, b] = c.map(Math.round);
  return { css: `rgb(${r},${g},${b})`, dark: 0.299 * r + 0.587 * g + 0.114 * b < 140 };
}
function mix(a, b, u) {
  return a.map((x, i) => x + (b[i] - x) * u);
}
// A reached target by its count, from few (light) to many (dark).
function countColour(count, most) {
  const t = most <= 1 ? 1 : Math.log1p(count) / Math.log1p(most);
  const lo = [199, 233, 180], mid = [65, 182, 196], hi = [8, 48, 107];
  return rgb(t < 0.5 ? mix(lo, mid, t * 2) : mix(mid, hi, t * 2 - 1));
}
// Not reached: grey under a hatch, darker the further the nearest value that is.
function missColour(distance) {
  const t = Math.min(1, Math.log1p(distance) / Math.log(100));
  const v = Math.round(235 - 110 * t);
  return {
    css: `repeating-linear-gradient(45deg, rgb(90,90,90) 0 1px, transparent 1px 5px), rgb(${v},${v},${v})`,
    dark: v < 140,
  };
}
const kUnknownState = 0, kNone = 1, kFound = 2;
const kNoSide = 1e9;

let map = null;  // { from, cells: [{target, reach, count, below, above}], divs, most, draw }

// The draw a map is of: the values, operators, "Use all input values" and
// "Filter solutions", not the target.
function drawOf(p) {
  return JSON.stringify([p.values, p.ops, p.useAll, p.filter]);
}
function drawText(p) {
  const signs = { '+': '+', '-': '\u2212', '*': '\u00d7', '/': '\u00f7' };
  return p.values.join(' ') + ' (' + [...p.ops].map((o) => signs[o]).join(' ') + ')' +
         (p.useAll ? ', all values' : '') + (p.filter ? '' : ', no filter');
}

// The page's problem changed under an open map: the map says whose targets it
// shows, and a click on it evaluates nothing until it is refreshed.
function mapStale() {
  return map !== null && !$('TargetsView').hidden && drawOf(map.problem) !== (() => {
    const r = readProblem();
    return r.error ? null : drawOf(r.problem);
  })();
}
function checkMapDraw() {
  if (!map) return;
  const stale = mapStale();
  $('TargetsStale').hidden = !stale;
  $('TargetGrid').classList.toggle('stale-map', stale);
  if (stale) {
    $('TargetsStaleText').textContent =
      `The problem has changed: these are the targets of ${drawText(map.problem)}.`;
  }
}

function missDistance(c) {
  let d = -1;
  for (const v of [c.below, c.above]) {
    if (v !== kNoSide && (d < 0 || Math.abs(v - c.target) < d)) d = Math.abs(v - c.target);
  }
  return d;
}

function hoverText(c) {
  const head = c.target + ': ';
  if (c.reach === kUnknownState) return head + 'not worked out yet';
  if (c.reach === kFound) {
    return head + (c.count >= 0 ? kNumber.format(c.count) + ' solutions in all' : 'reached, counting\u2026');
  }
  const sides = [];
  if (c.below !== kNoSide) sides.push(`${c.below} below (${c.target - c.below} away)`);
  if (c.above !== kNoSide) sides.push(`${c.above} above (${c.above - c.target} away)`);
  return head + 'no expression reaches it' + (sides.length ? '; nearest ' + sides.join(', ') : '');
}

function paintCell(i) {
  const c = map.cells[i];
  const div = map.divs[i];
  let fill = kUnknown;
  let label = '';
  if (c.reach === kNone) {
    const d = missDistance(c);
    fill = missColour(Math.max(d, 1));
    if (d > 0) label = '\u00b1' + d;
  } else if (c.reach === kFound) {
    fill = c.count > 0 ? countColour(c.count, map.most) : kCounting;
    if (c.count > 0) label = String(c.count);
  }
  div.style.background = fill.css;
  div.style.color = fill.dark ? '#fff' : '#000';
  div.dataset.reach = ['unknown', 'none', 'found'][c.reach];
  div.dataset.count = String(c.count);
  div.title = hoverText(c);
  div.lastChild.textContent = label;
}

function mapInfo() {
  let counted = 0, reached = 0;
  for (const c of map.cells) {
    counted += c.count >= 0;
    reached += c.reach === kFound;
  }
  $('TargetsProgress').max = map.cells.length;
  $('TargetsProgress').value = counted;
  $('TargetsInfo').textContent = `${kNumber.format(reached)} of ${kNumber.format(map.cells.length)} targets reached, ` +
    `${kNumber.format(counted)} counted` + (map.done ? '' : ', counting\u2026');
}

function targetsBtnClick() {
  $('TargetsView').hidden = false;
  showTargets();
  $('TargetGrid').scrollIntoView({ block: 'nearest' });
}

function showTargets() {
  const problem = readProblem();
  const err = (text, field) => {
    $('TargetsError').textContent = text;
    $('TargetsError').hidden = false;
    if (field) field.focus();
  };
  if (problem.error) return err(problem.error, problem.field);
  let from = readInt($('FromEdt').value, -9999, 9999, 'Targets from');
  if (from.error) return err(from.error, $('FromEdt'));
  let to = readInt($('ToEdt').value, -9999, 9999, 'to');
  if (to.error) return err(to.error, $('ToEdt'));
  from = from.value;
  to = to.value;
  if (from > to) {
    [from, to] = [to, from];
    $('FromEdt').value = String(from);
    $('ToEdt').value = String(to);
  }
  if (to - from + 1 > kMaxTableTargets) {
    return err(`A map shows at most ${kNumber.format(kMaxTableTargets)} targets; ${from}..${to} has ${kNumber.format(to - from + 1)}.`, $('ToEdt'));
  }
  $('TargetsError').hidden = true;
  const grid = $('TargetGrid');
  grid.textContent = '';
  const n = to - from + 1;
  const columns = Math.max(1, Math.ceil(Math.sqrt(n)));
  grid.style.setProperty('--columns', String(Math.min(columns, 30)));
  map = { from, cells: [], divs: [], most: 0, done: false, cursor: 0, problem: problem.problem };
  checkMapDraw();
  const frag = document.createDocumentFragment();
  for (let i = 0; i < n; i++) {
    const c = { target: from + i, reach: kUnknownState, count: -1, below: kNoSide, above: kNoSide };
    const div = document.createElement('div');
    div.className = 'cell';
    div.dataset.target = String(c.target);
    div.setAttribute('role', 'gridcell');
    const t = document.createElement('span');
    t.textContent = String(c.target);
    div.append(t, document.createElement('small'));
    map.cells.push(c);
    map.divs.push(div);
    frag.append(div);
  }
  grid.append(frag);
  for (let i = 0; i < n; i++) paintCell(i);
  mapInfo();
  const current = map;
  worker('targets').run('targets', { ...problem.problem, from, to }, (m) => {
    if (map !== current) return;
    if (m.kind === 'cell') {
      const [i, reach, count, below, above] = m.nums;
      Object.assign(map.cells[i], { reach, count, below, above });
      if (count > map.most) {
        // A new largest count shades every reached cell again.
        map.most = count;
        map.cells.forEach((c, j) => { if (c.reach === kFound) paintCell(j); });
      } else {
        paintCell(i);
      }
      scheduleMapInfo();
    } else if (m.kind === 'end' || m.kind === 'failed') {
      map.done = true;
      mapInfo();
    }
  });
}

let mapInfoPending = false;
function scheduleMapInfo() {
  if (mapInfoPending) return;
  mapInfoPending = true;
  requestAnimationFrame(() => {
    mapInfoPending = false;
    if (map) mapInfo();
  });
}

function closeTargets() {
  worker('targets').restart();
  $('TargetsView').hidden = true;
  map = null;
  $('TargetsBtn').focus();
}

function evaluateTarget(target) {
  // A map of another draw answers nothing.
  if (mapStale()) return;
  $('TargetEdt').value = String(target);
  if (searching) stopBtnClick();
  evalBtnClick();
}

function moveCursor(i) {
  if (!map) return;
  map.divs[map.cursor].classList.remove('cursor');
  map.cursor = Math.max(0, Math.min(map.cells.length - 1, i));
  const div = map.divs[map.cursor];
  div.classList.add('cursor');
  div.scrollIntoView({ block: 'nearest' });
  $('TargetHover').textContent = hoverText(map.cells[map.cursor]);
}

function gridKey(e) {
  if (!map) return;
  const columns = Number(getComputedStyle($('TargetGrid')).getPropertyValue('--columns')) || 1;
  const moves = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -columns, ArrowDown: columns, Home: -map.cursor,
                  End: map.cells.length };
  if (e.key in moves) {
    moveCursor(map.cursor + moves[e.key]);
    e.preventDefault();
  } else if (e.key === 'Enter' || e.key === ' ') {
    evaluateTarget(map.cells[map.cursor].target);
    e.preventDefault();
    e.stopPropagation();
  }
}

// ---------------------------------------------------------------------------
// Start-up.

let engineReady = false;

async function loadEngine() {
  const response = fetch('reckondo-engine.wasm');
  wasmModule = WebAssembly.compileStreaming
    ? await WebAssembly.compileStreaming(response).catch(async () => WebAssembly.compile(await (await fetch('reckondo-engine.wasm')).arrayBuffer()))
    : await WebAssembly.compile(await (await response).arrayBuffer());
}

function wire() {
  $('ProblemForm').addEventListener('submit', (e) => {
    e.preventDefault();
    if (!searching) evalBtnClick();
  });
  $('StopBtn').addEventListener('click', stopBtnClick);
  $('Gen1Btn').addEventListener('click', gen1BtnClick);
  $('Gen2Btn').addEventListener('click', gen2BtnClick);
  $('Nbrvarsedt').addEventListener('change', nbrvarsChange);
  $('LinkBtn').addEventListener('click', linkBtnClick);
  $('TargetsBtn').addEventListener('click', targetsBtnClick);
  $('ShowBtn').addEventListener('click', showTargets);
  $('RefreshBtn').addEventListener('click', showTargets);
  for (const type of ['input', 'change']) $('ProblemForm').addEventListener(type, checkMapDraw);
  $('CloseTargetsBtn').addEventListener('click', closeTargets);
  for (const id of ['FromEdt', 'ToEdt']) {
    $(id).addEventListener('keydown', (e) => {
      if (e.key === 'Enter') { e.preventDefault(); showTargets(); }
    });
  }
  const grid = $('TargetGrid');
  grid.addEventListener('click', (e) => {
    const cell = e.target.closest('.cell');
    if (cell) evaluateTarget(Number(cell.dataset.target));
  });
  grid.addEventListener('mouseover', (e) => {
    const cell = e.target.closest('.cell');
    if (cell && map) $('TargetHover').textContent = cell.title;
  });
  grid.addEventListener('keydown', gridKey);
  grid.addEventListener('focus', () => { if (map) moveCursor(map.cursor); });
  document.addEventListener('keydown', (e) => {
    if (e.key === 'Escape' && searching) {
      stopBtnClick();
      e.preventDefault();
    }
  });
}

async function start() {
  wire();
  const fromAddress = problemFromAddress(location.search);
  try {
    await loadEngine();
  } catch (e) {
    $('EngineState').textContent = 'The engine could not be loaded: ' + e.message;
    return;
  }
  worker('search');
  engineReady = true;
  $('EvalBtn').disabled = false;
  $('EngineState').textContent = '';
  document.body.dataset.ready = '1';
  document.body.dataset.readyMs = String(performance.now());
  if (fromAddress) {
    if (fromAddress.error) showInputError(fromAddress.error, fromAddress.field);
    else solve(fromAddress.problem);
  }
}

start();
