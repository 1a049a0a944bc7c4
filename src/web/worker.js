// The engine's worker: one call at a time, each reported back as it goes. The
// page ends the worker to stop a call, and starts a new one.
'use strict';
importScripts('reckondo-engine.js');

let engine = null;

// Messages go out in batches, one hop to the page for many: at once for the
// ends of calls and for progress (which the engine sends at most every 50 ms,
// so that nothing waits longer than that while a run goes on), otherwise once
// 20 ms have passed since the last batch.
const kFlushNow = new Set(['progress', 'done', 'end', 'failed', 'solvable', 'counting', 'reachknown']);
let batch = [];
let lastFlush = 0;
let callStart = 0;
function flush() {
  if (batch.length > 0) postMessage(batch);
  batch = [];
  lastFlush = performance.now();
}
self.rkPost = (kind, text, nums) => {
  // The run's end carries the engine's own time, for the benchmark.
  if (kind === 'done') nums[1] = performance.now() - callStart;
  batch.push({ kind, text, nums });
  if (kFlushNow.has(kind) || performance.now() - lastFlush >= 20) flush();
};

// An int32 array in the engine's memory for the length of one call.
function withInts(values, body) {
  const p = engine._malloc(Math.max(1, values.length) * 4);
  try {
    engine.HEAP32.set(values, p >> 2);
    return body(p);
  } finally {
    engine._free(p);
  }
}

function opsBits(ops) {
  return (ops.includes('+') ? 1 : 0) | (ops.includes('-') ? 2 : 0) |
         (ops.includes('*') ? 4 : 0) | (ops.includes('/') ? 8 : 0);
}

const calls = {
  // Nothing: the benchmark times the hops between page and worker with it.
  ping() {},
  search(p) {
    withInts(p.values, (v) => engine._rk_search(p.target, p.values.length, v, opsBits(p.ops),
                                                p.useAll ? 1 : 0, p.filter ? 1 : 0, p.max, p.walk ? 1 : 0));
  },
  solvable(p) {
    const first = withInts(p.values, (v) => withInts(p.targets, (t) =>
      engine._rk_first_solvable(p.values.length, v, opsBits(p.ops), p.useAll ? 1 : 0, t, p.targets.length)));
    rkPost('solvable', '', [first]);
  },
  targets(p) {
    withInts(p.values, (v) => engine._rk_targets(p.values.length, v, opsBits(p.ops), p.useAll ? 1 : 0,
                                                 p.filter ? 1 : 0, p.from, p.to));
  },
};

onmessage = (e) => {
  const m = e.data;
  if (m.cmd === 'init') {
    // The page compiled the module once; each new worker only instantiates it.
    ReckondoEngine({
      instantiateWasm(imports, done) {
        WebAssembly.instantiate(m.module, imports).then((instance) => done(instance, m.module));
        return {};
      },
    }).then((instance) => {
      engine = instance;
      postMessage([{ kind: 'ready' }]);
    }, (err) => postMessage([{ kind: 'failed', text: String(err) }]));
    return;
  }
  try {
    callStart = lastFlush = performance.now();
    calls[m.cmd](m.args);
    rkPost('end', '', []);
  } catch (err) {
    // An abort of the engine: out of memory, mostly.
    rkPost('failed', String(err && err.message || err), []);
  }
  flush();
};
