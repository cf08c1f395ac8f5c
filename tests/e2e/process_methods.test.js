'use strict';
// The runtime's methods on `process` in the browser process: sane figures
// in whole KiB, heap snapshots written as one JSON file or refused, the
// process-memory promise refused until the application is ready, the
// packaged flag, and the crash method ending the process by a signal.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { fixture, run, tempDir } = require('./harness');
const T = require('./fixed_texts');

const root = tempDir();
let counter = 0;
const scratch = () => fs.mkdtempSync(path.join(root, `d${counter++}-`));

const names = {
  crash: T.kCrashMethod,
  creationTime: T.kGetCreationTimeMethod,
  heap: T.kGetHeapStatisticsMethod,
  objectHeap: T.kGetObjectHeapMethod,
  processMemory: T.kGetProcessMemoryMethod,
  systemMemory: T.kGetSystemMemoryMethod,
  systemVersion: T.kGetSystemVersionMethod,
  cpu: T.kGetCpuUsageMethod,
  snapshot: T.kTakeHeapSnapshotFunction,
  packaged: T.kPackagedProperty,
};

async function report(env = {}) {
  const snapshot = path.join(scratch(), 'app.heapsnapshot');
  const r = await run([fixture('process_methods_app'), JSON.stringify(names), snapshot],
    { env: { XDG_CONFIG_HOME: scratch(), ...env } });
  assert.strictEqual(r.code, 0, r.stderr);
  return { ...JSON.parse(r.stdout.trim().split('\n').pop()), snapshotFile: snapshot };
}

const isKiB = (value) => Number.isInteger(value) && value >= 0;

test('the figures are whole KiB in their records, in order', async () => {
  const r = await report();
  const heapKeys = [T.kTotalHeapSizeKey, T.kTotalHeapSizeExecutableKey, T.kTotalPhysicalSizeKey,
    T.kTotalAvailableSizeKey, T.kUsedHeapSizeKey, T.kHeapSizeLimitKey, T.kMallocedMemoryKey,
    T.kPeakMallocedMemoryKey, T.kDoesZapGarbageKey];
  assert.deepStrictEqual(Object.keys(r.heap), heapKeys);
  for (const key of heapKeys.slice(0, -1)) assert.ok(isKiB(r.heap[key]), key);
  assert.strictEqual(typeof r.heap[T.kDoesZapGarbageKey], 'boolean');
  assert.ok(r.heap[T.kUsedHeapSizeKey] > 0);
  assert.ok(r.heap[T.kUsedHeapSizeKey] <= r.heap[T.kTotalHeapSizeKey]);
  assert.ok(r.heap[T.kTotalHeapSizeKey] < r.heap[T.kHeapSizeLimitKey]);

  assert.deepStrictEqual(Object.keys(r.objectHeap), [T.kAllocatedKey, T.kTotalKey]);
  assert.ok(Object.values(r.objectHeap).every(isKiB));

  const memoryKeys = [T.kTotalKey, T.kFreeKey, T.kSwapTotalKey, T.kSwapFreeKey];
  assert.deepStrictEqual(Object.keys(r.systemMemory), memoryKeys);
  assert.ok(Object.values(r.systemMemory).every(isKiB));
  assert.strictEqual(r.systemMemory[T.kTotalKey], Math.min(Math.floor(os.totalmem() / 1024), 2 ** 31 - 1));
  assert.ok(r.systemMemory[T.kFreeKey] <= r.systemMemory[T.kTotalKey]);
  assert.ok(r.systemMemory[T.kSwapFreeKey] <= r.systemMemory[T.kSwapTotalKey]);

  assert.strictEqual(r.systemVersion, `${os.type()} ${os.release()}`);

  assert.deepStrictEqual(Object.keys(r.cpu), [T.kPercentCpuUsageKey, T.kIdleWakeupsKey]);
  assert.ok(r.cpu[T.kPercentCpuUsageKey] > 0 && r.cpu[T.kPercentCpuUsageKey] <= 100, String(r.cpu[T.kPercentCpuUsageKey]));
  assert.strictEqual(r.cpu[T.kIdleWakeupsKey], 0);

  assert.strictEqual(typeof r.creationTime, 'number');
  assert.ok(r.creationTime <= r.now && r.now - r.creationTime < 30000, `${r.creationTime} vs ${r.now}`);
});

test('the process-memory promise is refused before ready and resolved after', async () => {
  const r = await report();
  assert.strictEqual(r.early, T.kMemoryBeforeReadyError);
  assert.deepStrictEqual(Object.keys(r.memory), [T.kResidentSetKey, T.kPrivateKey, T.kSharedKey]);
  assert.ok(Object.values(r.memory).every(isKiB));
  assert.ok(r.memory[T.kResidentSetKey] > 0);
});

test('a heap snapshot is one JSON file, refused with false for a bad path and a TypeError for a non-string', async () => {
  const r = await report();
  assert.strictEqual(r.snapshot, true);
  const snapshot = JSON.parse(fs.readFileSync(r.snapshotFile, 'utf8'));
  assert.ok(snapshot.snapshot && Array.isArray(snapshot.nodes) && snapshot.nodes.length > 0);
  assert.strictEqual(r.snapshotToNoFolder, false);
  assert.strictEqual(r.snapshotToNull, false);
  assert.strictEqual(r.snapshotToNumber, 'TypeError');
});

test('the packaged flag exists only inside a package, and stays true', async () => {
  const plain = await report({ SNAP_NAME: '' });
  assert.strictEqual(plain.packaged, undefined);
  const packaged = await report({ SNAP_NAME: 'brivanel-e2e' });
  assert.strictEqual(packaged.packaged, true);
  assert.strictEqual(packaged.packagedAfterAssignment, true);
});

test('the crash method ends the process by a signal', async () => {
  const r = await run([fixture('process_methods_app'), JSON.stringify(names), '', 'crash'],
    { env: { XDG_CONFIG_HOME: scratch() } });
  assert.strictEqual(r.signal, 'SIGSEGV', r.stderr);
  assert.ok(!r.stdout.includes('still running'));
});
