'use strict';
// The application object on a fixture application: the quit sequence and
// readiness, the member table, named paths and locales, process metrics,
// the GPU, accessibility and privileged schemes.
const test = require('node:test');
const assert = require('node:assert');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { exe, fixture, run, runFile, tempDir } = require('./harness');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');
const probe = fixture('app_probe');
const root = tempDir();
let counter = 0;
const scratch = () => fs.mkdtempSync(path.join(root, `d${counter++}-`));

// Runs a scenario of the probe; its JSON lines, the run and its config root.
async function scenario(name, args = [], { env = {}, before = [] } = {}) {
  const config = scratch();
  const r = await run([...before, probe, name, texts, ...args],
    // The desktop's data too (recent documents): never the user's own.
    { env: { XDG_CONFIG_HOME: config, XDG_DATA_HOME: scratch(), ...env } });
  const lines = r.stdout.split('\n').filter((l) => l.startsWith('{')).map((l) => JSON.parse(l));
  return { ...r, lines, config };
}

test('quitting with no windows: request, confirmation, then quit with the code', async () => {
  const cases = [
    { mode: 'quit', code: 0, events: [T.kBeforeQuitEvent, T.kWillQuitEvent, T.kQuitEvent] },
    { mode: 'prevent', code: 0,
      events: [T.kBeforeQuitEvent, T.kBeforeQuitEvent, T.kWillQuitEvent, T.kQuitEvent] },
    { mode: 'exit', code: 3, events: [T.kQuitEvent] },
  ];
  for (const c of cases) {
    const r = await scenario('quit', [c.mode]);
    assert.strictEqual(r.code, c.code, `${c.mode}: ${r.stderr}`);
    const [early, late] = r.lines;
    assert.deepStrictEqual(early, { readyBefore: false, samePromise: true });
    assert.deepStrictEqual(late, { readyAfter: true, samePromise: true });
    const { events } = r.lines.find((l) => l.events);
    // Launching, then ready once with its (empty) launch information.
    assert.deepStrictEqual(events.slice(0, 2), [[T.kWillFinishLaunchingEvent], [T.kReadyEvent, {}]]);
    assert.deepStrictEqual(events.slice(2).map((e) => e[0]), c.events, c.mode);
    assert.deepStrictEqual(events.at(-1), [T.kQuitEvent, c.code]);
    if (c.mode === 'prevent') {
      // Still running after the prevented request, with nothing more emitted.
      const alive = r.lines.find((l) => l.aliveAfterPrevented).aliveAfterPrevented;
      assert.deepStrictEqual(alive.slice(2), [T.kBeforeQuitEvent]);
    }
  }
});

test('members: binding order, receivers, detached use and argument errors', async () => {
  const r = await scenario('members');
  assert.strictEqual(r.code, 0, r.stderr);
  const [m, quit] = r.lines;
  assert.deepStrictEqual(m.names, [
    T.kQuitMember, T.kExitMember, T.kFocusMember, T.kGetVersionMember, T.kSetVersionMember,
    T.kGetNameMember, T.kSetNameMember, T.kIsReadyMember, T.kWhenReadyMember,
    T.kAddRecentDocumentMember, T.kClearRecentDocumentsMember, T.kSetAppUserModelIdMember,
    T.kIsDefaultProtocolClientMember, T.kSetAsDefaultProtocolClientMember,
    T.kRemoveAsDefaultProtocolClientMember, T.kGetApplicationInfoForProtocolMember,
    T.kGetApplicationNameForProtocolMember,
    T.kSetBadgeCountMember, T.kGetBadgeCountMember,
    T.kGetLoginItemSettingsMember, T.kSetLoginItemSettingsMember,
    T.kIsWindowsVersionAbove11Member, T.kSetAboutPanelOptionsMember, T.kShowAboutPanelMember,
    T.kShowEmojiPanelMember, T.kSetUserTasksMember, T.kGetJumpListSettingsMember,
    T.kSetJumpListMember,
    T.kIsPackagedMember, T.kSetAppPathMember,
    T.kGetAppPathMember, T.kSetPathMember, T.kGetPathMember,
    T.kSetAppLogsPathMember, T.kSetDesktopEntryNameMember, T.kGetLocaleMember,
    T.kGetPreferredSystemLanguagesMember, T.kGetSystemLocaleMember, T.kGetLocaleCountryCodeMember,
    T.kHasSingleInstanceLockMember, T.kRequestSingleInstanceLockMember,
    T.kReleaseSingleInstanceLockMember, T.kRelaunchMember, T.kIsAccessibilitySupportEnabledMember,
    T.kSetAccessibilitySupportEnabledMember, T.kDisableHardwareAccelerationMember,
    T.kDisableDomainBlockingFor3DAPIsMember, T.kGetFileIconMember, T.kGetAppMetricsMember, T.kGetGpuFeatureStatusMember,
    T.kGetGpuInfoMember, T.kRunningUnderTranslationMember, T.kUserAgentFallbackMember,
    T.kConfigureHostResolverMember, T.kEnableSandboxMember, T.kAppSetProxyMember, T.kAppResolveProxyMember,
  ]);
  assert.ok(m.emitter);
  const wrongReceiver = `TypeError: ${T.kWrongReceiverPrefix}${T.kAppTypeName}`;
  // Lifecycle members and free functions ignore `this`; the others refuse it.
  const free = new Set([T.kFocusMember, T.kGetVersionMember, T.kSetVersionMember, T.kGetNameMember,
    T.kSetNameMember, T.kIsReadyMember, T.kWhenReadyMember, T.kSetBadgeCountMember,
    T.kGetBadgeCountMember, T.kIsPackagedMember, T.kGetPreferredSystemLanguagesMember,
    T.kConfigureHostResolverMember,
    T.kAddRecentDocumentMember, T.kClearRecentDocumentsMember, T.kSetAppUserModelIdMember,
    T.kIsWindowsVersionAbove11Member, T.kSetAboutPanelOptionsMember, T.kShowAboutPanelMember,
    T.kShowEmojiPanelMember, T.kIsDefaultProtocolClientMember,
    T.kSetAsDefaultProtocolClientMember, T.kRemoveAsDefaultProtocolClientMember,
    T.kGetApplicationInfoForProtocolMember, T.kGetApplicationNameForProtocolMember,
    T.kSetLoginItemSettingsMember, T.kSetUserTasksMember]);
  for (const [name, error] of Object.entries(m.foreign)) {
    if (free.has(name)) assert.notStrictEqual(error, wrongReceiver, name);
    else assert.strictEqual(error, wrongReceiver, name);
  }
  assert.deepStrictEqual(m.detached,
    { name: 'app-probe', version: '2.3.4', ready: false, languages: true, packaged: 'boolean' });
  assert.match(m.setVersionNumber, /^TypeError: /);
  assert.strictEqual(m.versionAfter, '2.3.4');
  assert.ok(m.desktopEntry);
  assert.match(m.desktopEntryMissing, /^TypeError: /);
  assert.match(m.constructs, /^TypeError: /);
  assert.deepStrictEqual(quit, { quitCode: 0 }, 'the detached quit member quits');
});

test('named paths, the logs folder, locales and the user agent', async () => {
  const moved = path.join(scratch(), 'sessions');
  const r = await scenario('paths', [moved], {
    env: { LANG: 'de_AT.UTF-8', LANGUAGE: 'de_AT:fr', LC_ALL: '', LC_MESSAGES: '' },
  });
  assert.strictEqual(r.code, 0, r.stderr);
  const [p] = r.lines;
  assert.deepStrictEqual(p.before, {
    moved: null,
    relative: `Error: ${T.kPathNotAbsoluteError}`,
    unknownSet: `Error: ${T.kSetPathError}`,
    unknownGet: `Error: ${T.kGetPathErrorPrefix}nowhere${T.kGetPathErrorSuffix}`,
    systemLocale: `Error: ${T.kSystemLocaleBeforeReadyError}`,
    logsNull: `Error: ${T.kPathNotAbsoluteError}`,
    logsRelative: `Error: ${T.kPathNotAbsoluteError}`,
  });
  const userData = path.join(r.config, 'app-probe');
  assert.deepStrictEqual(Object.keys(p.paths), T.kNamedPathNames);
  for (const [name, value] of Object.entries(p.paths)) assert.ok(path.isAbsolute(value), name);
  assert.strictEqual(p.paths[T.kUserDataPathName], userData);
  assert.strictEqual(p.paths[T.kAppDataPathName], r.config);
  assert.strictEqual(p.paths[T.kSessionDataPathName], moved, 'set before ready, it moved');
  assert.strictEqual(p.paths[T.kExePathName], fs.realpathSync(exe));
  // The runtime's own folders are created when they are asked for.
  for (const name of [T.kUserDataPathName, T.kLogsPathName, T.kCrashDumpsPathName]) {
    assert.ok(fs.statSync(p.paths[name]).isDirectory(), name);
  }
  assert.strictEqual(p.paths[T.kLogsPathName], path.join(userData, T.kAppLogsFolderName));
  assert.deepStrictEqual(p.logs,
    { byDefault: path.join(userData, T.kAppLogsFolderName), given: path.join(moved, 'logs') });
  assert.strictEqual(p.appPath, probe);
  assert.deepStrictEqual([p.locale, p.systemLocale, p.country, p.languages],
    ['de-AT', 'de-AT', 'AT', ['de-AT', 'fr']]);
  assert.match(p.agent.own, /app-probe\/2\.3\.4/);
  assert.deepStrictEqual(p.agent, { own: p.agent.own, set: 'Probe/1', restored: p.agent.own });
});

test('the user-data folder: the package name, or the user-data switch', async () => {
  const elsewhere = path.join(scratch(), 'chosen');
  const r = await scenario('paths', [scratch()],
    { before: [`--${T.kUserDataDirSwitch}=${elsewhere}`], env: { LANG: 'C', LANGUAGE: 'de' } });
  assert.strictEqual(r.code, 0, r.stderr);
  const [p] = r.lines;
  assert.strictEqual(p.paths[T.kUserDataPathName], elsewhere);
  assert.ok(fs.statSync(elsewhere).isDirectory());
  // The C locale has no region and ignores the language list.
  assert.deepStrictEqual([p.country, p.languages],
    [T.kDefaultLanguageTag.split('-')[1], [T.kDefaultLanguageTag]]);
});

test('renderers are in the metrics while they run: pid, type, CPU and memory', async () => {
  const r = await scenario('renderers');
  assert.strictEqual(r.code, 0, r.stderr);
  const [p] = r.lines;
  assert.strictEqual(p.error, undefined, p.error);
  const sorted = (list) => [...list].sort((x, y) => x - y);
  // One renderer per site, each the page's own process.
  assert.strictEqual(new Set(p.pages).size, 2);
  assert.ok(p.pages.every((pid) => pid > 0), JSON.stringify(p.pages));
  assert.deepStrictEqual(p.both, sorted(p.pages));
  for (const m of p.entries) {
    assert.deepStrictEqual(Object.keys(m[T.kCpuKey]), [T.kPercentCpuUsageKey, T.kIdleWakeupsKey]);
    assert.ok(m.memory[T.kWorkingSetSizeKey] > 0, JSON.stringify(m));
    assert.ok(T.kIntegrityLevelTexts.includes(m[T.kIntegrityLevelKey]));
    assert.ok(Math.abs(m[T.kCreationTimeKey] - Date.now()) < 120000);
  }
  // A page moved to another site: its old renderer leaves the list with it.
  assert.notStrictEqual(p.moved[0], p.pages[0]);
  assert.strictEqual(p.moved[1], p.pages[1]);
  assert.deepStrictEqual(p.afterMove, sorted(p.moved));
  // Killed, then destroyed with its window.
  assert.deepStrictEqual(p.afterKill, [p.moved[0]]);
  assert.deepStrictEqual(p.afterDestroy, []);
});

test('metrics, GPU, accessibility and privileged schemes on the children that get them', async () => {
  const declaration = [
    [{ scheme: 'alpha', privileges: { standard: true, secure: 1 } }],
    [{ scheme: 'beta', privileges: { standard: true, secure: 'yes', bypassCSP: true,
      corsEnabled: true, supportFetchAPI: true, allowServiceWorkers: true, stream: true,
      codeCache: true } }, { scheme: 'plain', privileges: 'none' }],
  ];
  const allowlist = 'http://one.test,*.two.test';
  const r = await scenario('processes', [JSON.stringify(declaration), 'software'],
    { before: [`--${T.kSecureOriginAllowlistSwitch}=${allowlist}`] });
  assert.strictEqual(r.code, 0, r.stderr);
  const [p] = r.lines;
  const bad = `Error: ${T.kPrivilegedSchemesError}`;
  assert.deepStrictEqual(p.early, { notArray: bad, missing: bad, noScheme: bad,
    codeCacheAlone: `Error: ${T.kCodeCacheWithoutStandardError}`,
    accessibility: `Error: ${T.kAccessibilityBeforeReadyError}` });
  assert.deepStrictEqual(p.late, {
    register: `Error: ${T.kPrivilegedSchemesAfterReadyError}`,
    hardware: `Error: ${T.kHardwareAccelerationAfterReadyError}`,
    blocking: `Error: ${T.kDomainBlockingAfterReadyError}`,
    sandbox: `Error: ${T.kSandboxAfterReadyError}`,
    kind: T.kGpuInfoKindError,
    noKind: `TypeError: ${T.kInsufficientArguments}`,
  });

  // The browser alone at first, then with its children, in id order.
  assert.deepStrictEqual(p.alone.map((m) => m.type), [T.kBrowserProcessName]);
  assert.deepStrictEqual(p.metrics.map((m) => m.type),
    [T.kBrowserProcessName, T.kUtilityProcessName, T.kGpuProcessName]);
  const [browser, utility, gpu] = p.metrics;
  assert.strictEqual(browser.pid, p.pid);
  for (const m of p.metrics) {
    assert.deepStrictEqual(Object.keys(m.memory),
      [T.kWorkingSetSizeKey, T.kPeakWorkingSetSizeKey, T.kPrivateBytesKey]);
    assert.ok(m.memory[T.kWorkingSetSizeKey] > 0 && m.memory[T.kPeakWorkingSetSizeKey] >=
      m.memory[T.kWorkingSetSizeKey], JSON.stringify(m));
    assert.ok(T.kIntegrityLevelTexts.includes(m[T.kIntegrityLevelKey]));
    assert.ok(Math.abs(m[T.kCreationTimeKey] - Date.now()) < 120000);
  }
  // The kernel's peak for the browser (KiB), read right after the metrics.
  const peak = browser.memory[T.kPeakWorkingSetSizeKey];
  assert.ok(peak <= p.procPeak && peak > p.procPeak / 2, `${peak} against ${p.procPeak}`);
  assert.strictEqual(utility[T.kServiceNameKey], 'probe.Service');
  assert.strictEqual(utility[T.kDisplayNameKey], 'Probe Helper');
  assert.ok(!(T.kServiceNameKey in gpu) && !(T.kDisplayNameKey in gpu));
  assert.deepStrictEqual(p.afterKill, [T.kBrowserProcessName, T.kGpuProcessName]);
  const gone = p.events.find((e) => e[0] === T.kChildProcessGoneEvent)[1];
  assert.deepStrictEqual(gone, {
    [T.kProcessTypeKey]: T.kUtilityProcessName, [T.kReasonKey]: T.kTerminationKilled,
    [T.kExitCodeKey]: 137, [T.kServiceNameKey]: 'probe.Service', [T.kDisplayNameKey]: 'Probe Helper' });

  // Scheme switches: renderers and utility processes, not the GPU process;
  // the later call's per-call lists replace the earlier ones.
  const switches = (line) => Object.fromEntries(line.slice(1).map((a) => {
    const [name, ...value] = a.slice(2).split('=');
    return [name, value.join('=')];
  }));
  const schemes = {
    [T.kStandardSchemesSwitch]: 'alpha,beta', [T.kSecureSchemesSwitch]: 'beta',
    [T.kBypassCspSchemesSwitch]: 'beta', [T.kCorsSchemesSwitch]: 'beta',
    [T.kFetchSchemesSwitch]: 'beta', [T.kServiceWorkerSchemesSwitch]: 'beta',
    [T.kStreamingSchemesSwitch]: 'beta', [T.kCodeCacheSchemesSwitch]: 'beta',
  };
  const userData = path.join(r.config, 'app-probe');
  const gpuLine = switches(p.lines.gpu);
  assert.strictEqual(gpuLine[T.kUserDataDirSwitch], userData);
  for (const name of [...Object.keys(schemes), T.kSecureOriginAllowlistSwitch, T.kAppPathSwitch]) {
    assert.ok(!(name in gpuLine), name);
  }
  for (const kind of ['utility', 'renderer']) {
    const line = switches(p.lines[kind]);
    for (const [name, value] of Object.entries(schemes)) assert.strictEqual(line[name], value, `${kind} ${name}`);
    assert.strictEqual(line[T.kSecureOriginAllowlistSwitch], allowlist, kind);
    assert.strictEqual(line[T.kUserDataDirSwitch], userData, kind);
    assert.strictEqual(line[T.kAppPathSwitch], kind === 'renderer' ? probe : undefined, kind);
  }

  // GPU: both early requests and the late one settle, with equal records.
  assert.deepStrictEqual(p.gpu.first, p.gpu.second);
  assert.deepStrictEqual(p.gpu.third, p.gpu.first);
  assert.ok(p.gpu.first.glRenderer && !p.gpu.basic.glRenderer, 'complete has more than basic');
  assert.ok(Array.isArray(p.gpu.basic[T.kGpuDeviceSection]));
  assert.ok(T.kAuxAttributesSection in p.gpu.basic && !('machineModelName' in p.gpu.basic),
    'empty texts are left out');
  assert.ok(p.events.some((e) => e[0] === T.kGpuInfoUpdateEvent));
  // Turned off before ready, hardware acceleration reports so.
  for (const feature of T.kGpuFeatureNames) {
    assert.strictEqual(p.gpu.status[feature], T.kFeatureDisabledSoftware, feature);
  }

  assert.strictEqual(p.accessibility, true);
  assert.deepStrictEqual(p.events.filter((e) => e[0] === T.kAccessibilityChangedEvent),
    [[T.kAccessibilityChangedEvent, true], [T.kAccessibilityChangedEvent, false]]);
  assert.strictEqual(typeof p.translation, 'boolean');
});

test('the sample application uses the application object', async () => {
  const r = await run([path.join(__dirname, '..', '..', 'examples', 'hello')],
    { env: { XDG_CONFIG_HOME: scratch() } });
  assert.strictEqual(r.code, 0, r.stderr);
  assert.match(r.stdout, /quit with exit code 0/);
});

// Whether a process with this id still runs. Not our child: once it has
// ended, whoever inherited it may be slow to reap it, so a zombie counts as
// ended.
function alive(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2)[0] !== 'Z';
  } catch {
    return false;
  }
}

async function poll(check, ms, what) {
  for (let waited = 0; waited < ms; waited += 50) {
    const value = check();
    if (value) return value;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  assert.fail(`timed out waiting for ${what}`);
}

test('relaunch: a new instance starts once the first has quit, with the arguments asked for', async () => {
  const cases = [
    { mode: 'args', tail: ['args', 'x y'] },
    { mode: 'none', tail: ['none'] },
    { mode: 'ignored', tail: ['ignored'] },
  ];
  for (const c of cases) {
    const markers = scratch();
    const args = [probe, 'relaunch', texts, markers, c.mode];
    // Our own spawn: the relaunched instance inherits the first's output,
    // and only the first one's exit is waited for here.
    const child = spawn(exe, args, {
      stdio: ['ignore', 'pipe', 'pipe'],
      env: { ...process.env, XDG_CONFIG_HOME: scratch() },
    });
    let stdout = '';
    let stderr = '';
    child.stdout.setEncoding('utf8').on('data', (d) => { stdout += d; });
    child.stderr.setEncoding('utf8').on('data', (d) => { stderr += d; });
    const code = await new Promise((resolve) => child.on('exit', resolve));
    assert.strictEqual(code, 0, `${c.mode}: ${stderr}`);
    assert.match(stdout, /\{"started":true\}/, c.mode);

    const read = (name) => {
      const file = path.join(markers, name);
      return fs.existsSync(file) && JSON.parse(fs.readFileSync(file, 'utf8'));
    };
    const first = read('first.json');
    const second = await poll(() => read('second.json'), 15000, `the relaunched ${c.mode} instance`);
    assert.notStrictEqual(second.pid, first.pid);
    assert.deepStrictEqual(second.argv.slice(-(c.tail.length + 2)), [texts, markers, ...c.tail], c.mode);
    // It ends by itself.
    await poll(() => !alive(second.pid), 15000, `the relaunched ${c.mode} instance to end`);
    child.stdout.destroy();
    child.stderr.destroy();
  }
});

test('the user-data folder and what the runtime makes in it are the user\'s alone', async () => {
  const mode = (file) => fs.statSync(file).mode & 0o777;
  const cases = [
    { name: 'new', folder: 0o700, state: 0o600 },
    // Modes that were there before are left alone.
    { name: 'existing', existing: true, folder: 0o755, state: 0o644 },
  ];
  for (const c of cases) {
    const config = scratch();
    const userData = path.join(config, 'app-probe');
    const localState = path.join(userData, T.kLocalStateFileName);
    if (c.existing) {
      fs.mkdirSync(userData, { mode: 0o755 });
      fs.chmodSync(userData, 0o755);
      fs.writeFileSync(localState, '{}');
      fs.chmodSync(localState, 0o644);
    }
    // The umask most users have: without explicit modes, the data would be
    // readable by everyone.
    const r = await runFile('/bin/sh', ['-c', 'umask 022; exec "$0" "$@"', exe, probe, 'folders', texts],
      { env: { XDG_CONFIG_HOME: config } });
    assert.strictEqual(r.code, 0, r.stderr);
    const { folders } = r.stdout.split('\n').filter((l) => l.startsWith('{'))
      .map((l) => JSON.parse(l)).find((l) => l.folders);
    assert.strictEqual(folders[T.kUserDataPathName], userData);
    assert.strictEqual(mode(userData), c.folder, `${c.name}: the user-data folder`);
    assert.strictEqual(mode(localState), c.state, `${c.name}: the local state`);
    for (const name of [T.kLogsPathName, T.kCrashDumpsPathName]) {
      assert.strictEqual(mode(folders[name]), 0o700, `${c.name}: ${name}`);
    }
  }
});
