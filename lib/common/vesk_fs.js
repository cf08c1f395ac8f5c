'use strict';
// Files inside "vesk" archives, for fs and for require: an archive reads as
// a read-only folder. Runs once per environment, before any application
// code. Every byte comes through the archive module's checked reads (the
// entry's hash, or its blocks for ranged reads), never from the archive's
// descriptor, so a validated archive cannot be read past its hashes.
//
// Module form: requireBuiltin('common/vesk_fs').

const fs = require('fs');
const path = require('path');
const { Readable } = require('stream');
const { Module } = require('internal/modules/cjs/loader');
const packageJsonReader = require('internal/modules/package_json_reader');
const { uvException } = require('internal/errors');
const { toPathIfFileURL } = require('internal/url');

const binding = process._linkedBinding(names.veskModule);
const N = binding[names.veskNamesExport];
const Archive = binding[N.archiveClass];
const splitPath = binding[N.splitPath];

const { errno } = require('os').constants;
const UV_ENOENT = -errno.ENOENT;
const UV_ENOTDIR = -errno.ENOTDIR;
const UV_EISDIR = -errno.EISDIR;
const UV_EROFS = -errno.EROFS;
const UV_ELOOP = -errno.ELOOP;
const MAX_LINKS = 40;

// Paths that cannot name anything inside an archive skip every lookup.
const mayHoldArchive = new RegExp(N.archiveExtension.replace('.', '\\.'), 'i');

const archives = new Map();

function openArchive(archivePath) {
  let archive = archives.get(archivePath);
  if (archive === undefined) {
    try {
      archive = new Archive(archivePath);
    } catch {
      // Not remembered: a later call tries again.
      return null;
    }
    archives.set(archivePath, archive);
  }
  return archive;
}

// The split of a path's folder: which names below it lie in which archive
// depends only on the path's components, so it is asked once per folder.
const folderSplits = new Map();

function splitFull(resolved) {
  const slash = resolved.lastIndexOf(path.sep);
  const folder = resolved.slice(0, slash) || path.sep;
  const name = resolved.slice(slash + 1);
  // A name that is itself an archive decides the split on its own.
  if (mayHoldArchive.test(name)) return splitPath(resolved);
  let split = folderSplits.get(folder);
  if (split === undefined) {
    split = splitPath(folder);
    folderSplits.set(folder, split);
  }
  if (!split || !split[N.isArchiveKey]) return split;
  const innerFolder = split[N.innerPathKey];
  return {
    [N.isArchiveKey]: true,
    [N.archivePathKey]: split[N.archivePathKey],
    [N.innerPathKey]: innerFolder ? `${innerFolder}/${name}` : name,
  };
}

// { archive, archivePath, inner } for a path inside an archive (inner '' for
// the archive itself; archive null when it cannot be opened), or null.
function locate(target) {
  const file = toPathIfFileURL(target);
  let text;
  if (typeof file === 'string') text = file;
  else if (Buffer.isBuffer(file)) text = file.toString();
  else return null;
  if (!mayHoldArchive.test(text) || text.includes('\0')) return null;
  const split = splitFull(path.resolve(text));
  if (!split || !split[N.isArchiveKey]) return null;
  const archivePath = split[N.archivePathKey];
  // The archive file itself must be one: a folder or a missing file named
  // like an archive is left to the file system.
  const archive = openArchive(archivePath);
  const inner = split[N.innerPathKey];
  if (archive === null && inner === '') return null;
  return { archive, archivePath, inner, display: text };
}

function fail(errnoValue, syscall, display, message) {
  return uvException({ errno: errnoValue, syscall, path: display, message });
}

function readOnly(syscall, display) {
  return fail(UV_EROFS, syscall, display, N.readOnlyError);
}

// The entry's kind (and its path with final links followed, unless
// `noFollow`); null when there is none.
function statEntry(where, noFollow) {
  if (where.archive === null) return null;
  let inner = where.inner;
  for (let hops = 0; hops <= MAX_LINKS; hops++) {
    const kind = where.archive[N.kindOf](inner);
    if (kind === 0) return null;
    if (kind !== N.kindLink || noFollow) return { inner, kind };
    const target = where.archive[N.realpath](inner);
    if (typeof target !== 'string') return null;
    inner = target;
  }
  throw fail(UV_ELOOP, 'stat', where.display);
}

// The entry's path inside the archive with every link resolved.
function resolveInner(where, syscall) {
  const pending = where.inner.split(/[\\/]/);
  let resolved = [];
  let hops = 0;
  while (pending.length > 0) {
    const name = pending.shift();
    if (name === '' || name === '.') continue;
    if (name === '..') {
      resolved.pop();
      continue;
    }
    const candidate = [...resolved, name].join('/');
    const kind = where.archive[N.kindOf](candidate);
    if (kind === 0) throw fail(UV_ENOENT, syscall, where.display);
    if (kind === N.kindLink) {
      if (++hops > MAX_LINKS) throw fail(UV_ELOOP, syscall, where.display);
      pending.unshift(...where.archive[N.realpath](candidate).split(/[\\/]/));
      resolved = [];
      continue;
    }
    resolved.push(name);
  }
  return resolved.join('/');
}

const outerStats = new Map();

// Times and owner come from the archive file.
function archiveFileStats(archivePath) {
  let stats = outerStats.get(archivePath);
  if (stats === undefined) {
    stats = originals.statSync(archivePath);
    outerStats.set(archivePath, stats);
  }
  return stats;
}

function makeStats(where, entry) {
  const outer = archiveFileStats(where.archivePath);
  const kind = entry.kind;
  const size = kind === N.kindFile ? Math.max(where.archive[N.sizeOf](entry.inner), 0) : 0;
  const mode = kind === N.kindDirectory ? 0o040555 : kind === N.kindLink ? 0o120777 : 0o100444;
  return new fs.Stats(outer.dev, mode, 1, outer.uid, outer.gid, 0, 4096, 0, size,
                      Math.ceil(size / 512), outer.atimeMs, outer.mtimeMs, outer.ctimeMs,
                      outer.birthtimeMs);
}

function statSyncIn(where, noFollow, syscall, options) {
  const entry = statEntry(where, noFollow);
  if (entry === null) {
    if (options && options.throwIfNoEntry === false) return undefined;
    throw fail(UV_ENOENT, syscall, where.display);
  }
  return makeStats(where, entry);
}

// The whole file: a Buffer, or a string when an encoding is asked for.
function readFileIn(where, options, syscall) {
  const encoding = typeof options === 'string' ? options : options && options.encoding;
  const flag = options && typeof options === 'object' ? options.flag : undefined;
  if (typeof flag === 'string' && /[wa+]/.test(flag)) throw readOnly('open', where.display);
  if (where.archive === null) throw fail(UV_ENOENT, syscall, where.display);
  const utf8 = encoding === 'utf8' || encoding === 'utf-8';
  // Links are followed by the read itself; only a failed read asks why.
  const data = where.archive[N.readFile](where.inner, utf8);
  if (data === false) {
    const entry = statEntry(where, false);
    if (entry !== null && entry.kind === N.kindDirectory) throw fail(UV_EISDIR, 'read', where.display);
    throw fail(UV_ENOENT, syscall, where.display);
  }
  if (utf8) return data;
  const buffer = Buffer.from(data);
  return encoding ? buffer.toString(encoding) : buffer;
}

function readdirIn(where, options, syscall) {
  const entry = statEntry(where, false);
  if (entry === null) throw fail(UV_ENOENT, syscall, where.display);
  if (entry.kind !== N.kindDirectory) throw fail(UV_ENOTDIR, syscall, where.display);
  const names = where.archive[N.readdir](entry.inner);
  if (names === false) throw fail(UV_ENOENT, syscall, where.display);
  if (!(options && typeof options === 'object' && options.withFileTypes)) return names;
  return names.map((name) => {
    const kind = where.archive[N.kindOf](entry.inner ? `${entry.inner}/${name}` : name);
    return new fs.Dirent(name, kind === N.kindDirectory ? fs.constants.UV_DIRENT_DIR :
      kind === N.kindLink ? fs.constants.UV_DIRENT_LINK : fs.constants.UV_DIRENT_FILE);
  });
}

const outerRealpaths = new Map();
// Archives do not change while they are open, so neither do their paths.
const innerRealpaths = new Map();

function realpathIn(where, syscall) {
  let outer = outerRealpaths.get(where.archivePath);
  if (outer === undefined) {
    outer = originals.realpathSync(where.archivePath);
    outerRealpaths.set(where.archivePath, outer);
  }
  if (where.archive === null) throw fail(UV_ENOENT, syscall, where.display);
  const key = `${where.archivePath}\0${where.inner}`;
  let inner = innerRealpaths.get(key);
  if (inner === undefined) {
    inner = resolveInner(where, syscall);
    innerRealpaths.set(key, inner);
  }
  return inner ? path.join(outer, inner) : outer;
}

// ---- Patching -----------------------------------------------------------------

const originals = {};

function keep(name) {
  originals[name] = fs[name];
  return originals[name];
}

// Sync calls answer at once; callback calls answer on a later tick, as the
// file system would.
//
// With `rootIsFile`, the archive itself is the plain file it is (its raw
// bytes), as for every read of whole files; elsewhere it is a folder.
function locateFor(target, rootIsFile) {
  const where = locate(target);
  return where !== null && rootIsFile && where.inner === '' ? null : where;
}

function patchSync(name, implementation, rootIsFile) {
  const original = keep(name);
  fs[name] = function (target, ...rest) {
    const where = locateFor(target, rootIsFile);
    if (where === null) return Reflect.apply(original, this, arguments);
    return implementation(where, ...rest);
  };
}

function patchCallback(name, implementation, rootIsFile) {
  const original = keep(name);
  fs[name] = function (target, ...rest) {
    const where = locateFor(target, rootIsFile);
    if (where === null) return Reflect.apply(original, this, arguments);
    const callback = rest.pop();
    if (typeof callback !== 'function') return Reflect.apply(original, this, arguments);
    let result;
    let error = null;
    try {
      result = implementation(where, ...rest);
    } catch (caught) {
      error = caught;
    }
    process.nextTick(() => (error ? callback(error) : callback(null, result)));
  };
}

function patchPromise(name, implementation, rootIsFile) {
  const original = fs.promises[name];
  fs.promises[name] = async function (target, ...rest) {
    const where = locateFor(target, rootIsFile);
    if (where === null) return Reflect.apply(original, this, arguments);
    return implementation(where, ...rest);
  };
}

const readers = {
  readFile: (where, options) => readFileIn(where, options, 'open'),
  stat: (where, options) => statSyncIn(where, false, 'stat', options),
  lstat: (where, options) => statSyncIn(where, true, 'lstat', options),
  readdir: (where, options) => readdirIn(where, options, 'scandir'),
  realpath: (where) => realpathIn(where, 'realpath'),
  access: (where, mode) => {
    if (typeof mode === 'number' && (mode & fs.constants.W_OK)) throw readOnly('access', where.display);
    if (statEntry(where, false) === null) throw fail(UV_ENOENT, 'access', where.display);
  },
};

for (const [name, implementation] of Object.entries(readers)) {
  const rootIsFile = name === 'readFile';
  patchSync(`${name}Sync`, implementation, rootIsFile);
  patchCallback(name, implementation, rootIsFile);
  patchPromise(name, implementation, rootIsFile);
}

for (const name of ['realpathSync', 'realpath']) {
  const originalNative = originals[name].native;
  const patched = fs[name];
  patched.native = function (target, ...rest) {
    return locate(target) === null ? Reflect.apply(originalNative, this, arguments) :
      Reflect.apply(patched, this, arguments);
  };
}

keep('existsSync');
fs.existsSync = function (target) {
  const where = locate(target);
  if (where === null) return Reflect.apply(originals.existsSync, this, arguments);
  try {
    return statEntry(where, false) !== null;
  } catch {
    return false;
  }
};

keep('exists');
fs.exists = function (target, callback) {
  const where = locate(target);
  if (where === null) return Reflect.apply(originals.exists, this, arguments);
  const found = fs.existsSync(target);
  process.nextTick(() => callback(found));
};

// Opening an entry for reading opens a checked copy of it: code that reads
// through descriptors gets the entry's bytes, never the archive's.
function openCopy(where, flags) {
  if (typeof flags === 'string' ? /[wa+]/.test(flags) :
    typeof flags === 'number' && (flags & (fs.constants.O_WRONLY | fs.constants.O_RDWR))) {
    throw readOnly('open', where.display);
  }
  const entry = statEntry(where, false);
  if (entry === null) throw fail(UV_ENOENT, 'open', where.display);
  if (entry.kind === N.kindDirectory) throw fail(UV_EISDIR, 'open', where.display);
  const real = where.archive[N.copyFileOut](entry.inner);
  if (typeof real !== 'string') throw fail(UV_ENOENT, 'open', where.display);
  return real;
}

keep('openSync');
fs.openSync = function (target, flags, mode) {
  const where = locateFor(target, true);
  if (where === null) return Reflect.apply(originals.openSync, this, arguments);
  return originals.openSync(openCopy(where, flags), 'r');
};
keep('open');
fs.open = function (target, flags, mode, callback) {
  const where = locateFor(target, true);
  if (where === null) return Reflect.apply(originals.open, this, arguments);
  const done = [flags, mode, callback].find((argument) => typeof argument === 'function');
  let real;
  try {
    real = openCopy(where, typeof flags === 'function' ? 'r' : flags);
  } catch (error) {
    process.nextTick(() => done(error));
    return;
  }
  originals.open(real, 'r', done);
};

// Every call that would change something inside an archive fails.
const writers = {
  writeFile: 'open', appendFile: 'open', mkdir: 'mkdir', rm: 'rm', rmdir: 'rmdir',
  unlink: 'unlink', truncate: 'open', chmod: 'chmod', chown: 'chown', utimes: 'utime',
  mkdtemp: 'mkdtemp',
};
for (const [name, syscall] of Object.entries(writers)) {
  const refuse = (where) => {
    throw readOnly(syscall, where.display);
  };
  patchSync(`${name}Sync`, refuse);
  patchCallback(name, refuse);
  if (fs.promises[name]) patchPromise(name, refuse);
}

// Calls with two paths: refused when the one they would change lies in an
// archive.
const twoPathWriters = { rename: 'rename', copyFile: 'copyfile', symlink: 'symlink', link: 'link' };
for (const [name, syscall] of Object.entries(twoPathWriters)) {
  // A copy out of an archive reads it; a link's target is only text.
  const sourceMayBeArchive = name === 'copyFile' || name === 'symlink';
  const wrap = (original, callbackStyle) => function (source, destination, ...rest) {
    const inArchive = (sourceMayBeArchive ? null : locate(source)) || locate(destination);
    if (inArchive === null) {
      if (name === 'copyFile' && locateFor(source, true) !== null) {
        try {
          const data = fs.readFileSync(source);
          const mode = typeof rest[0] === 'number' ? rest[0] : 0;
          const flag = mode & fs.constants.COPYFILE_EXCL ? 'wx' : 'w';
          if (callbackStyle === 'sync') return fs.writeFileSync(destination, data, { flag });
          if (callbackStyle === 'promise') return fs.promises.writeFile(destination, data, { flag });
          return fs.writeFile(destination, data, { flag }, rest.pop());
        } catch (error) {
          if (callbackStyle === 'sync') throw error;
          if (callbackStyle === 'promise') return Promise.reject(error);
          const callback = rest.pop();
          process.nextTick(() => callback(error));
          return undefined;
        }
      }
      return Reflect.apply(original, this, [source, destination, ...rest]);
    }
    const error = readOnly(syscall, inArchive.display);
    if (callbackStyle === 'sync') throw error;
    if (callbackStyle === 'promise') return Promise.reject(error);
    const callback = rest.pop();
    process.nextTick(() => callback(error));
    return undefined;
  };
  fs[`${name}Sync`] = wrap(keep(`${name}Sync`), 'sync');
  fs[name] = wrap(keep(name), 'callback');
  if (fs.promises[name]) fs.promises[name] = wrap(fs.promises[name], 'promise');
}

// ---- Streams --------------------------------------------------------------------

class ArchiveReadStream extends Readable {
  constructor(where, inner, options) {
    super({ highWaterMark: options.highWaterMark || 64 * 1024, encoding: options.encoding,
            emitClose: options.emitClose !== false, autoDestroy: options.autoClose !== false });
    this.path = where.display;
    this.bytesRead = 0;
    this.pending = false;
    this.archive = where.archive;
    this.inner = inner;
    this.position = options.start || 0;
    this.end = options.end === undefined ? Infinity : options.end;
    process.nextTick(() => this.emit('ready'));
  }

  _read(size) {
    const left = this.end - this.position + 1;
    if (left <= 0) {
      this.push(null);
      return;
    }
    const data = this.archive[N.read](this.inner, this.position, Math.min(size, left));
    if (data === false) {
      this.destroy(fail(UV_ENOENT, 'read', this.path));
      return;
    }
    if (data.byteLength === 0) {
      this.push(null);
      return;
    }
    this.position += data.byteLength;
    this.bytesRead += data.byteLength;
    this.push(Buffer.from(data));
  }
}

keep('createReadStream');
fs.createReadStream = function (target, options) {
  const where = locateFor(target, true);
  if (where === null) return Reflect.apply(originals.createReadStream, this, arguments);
  const settings = typeof options === 'string' ? { encoding: options } : { ...options };
  const entry = statEntry(where, false);
  if (entry === null || entry.kind !== N.kindFile) {
    const stream = new Readable({ read() {} });
    stream.path = where.display;
    process.nextTick(() => stream.destroy(fail(entry === null ? UV_ENOENT : UV_EISDIR, 'open',
                                               where.display)));
    return stream;
  }
  return new ArchiveReadStream(where, entry.inner, settings);
};

keep('createWriteStream');
fs.createWriteStream = function (target) {
  const where = locate(target);
  if (where === null) return Reflect.apply(originals.createWriteStream, this, arguments);
  throw readOnly('open', where.display);
};

// ---- Modules ----------------------------------------------------------------------

// The loader's own file checks: 0 a file, 1 a folder, negative for none.
function statForLoader(filename) {
  const where = locate(filename);
  if (where === null) return null;
  try {
    const entry = statEntry(where, false);
    if (entry === null) return UV_ENOENT;
    return entry.kind === N.kindDirectory ? 1 : 0;
  } catch {
    return UV_ENOENT;
  }
}

const packageCache = new Map();

// The package.json record the loader expects, read from an archive.
function readPackageIn(jsonPath) {
  let result = packageCache.get(jsonPath);
  if (result !== undefined) return result;
  result = {
    __proto__: null, exists: false, pjsonPath: jsonPath, main: undefined, name: undefined,
    type: 'none', exports: undefined, imports: undefined,
  };
  let text;
  try {
    text = fs.readFileSync(jsonPath, 'utf8');
  } catch {
    text = undefined;
  }
  if (text !== undefined) {
    let parsed;
    try {
      parsed = JSON.parse(text);
    } catch (error) {
      error.message = `Error parsing ${jsonPath}: ${error.message}`;
      error.path = jsonPath;
      throw error;
    }
    result.exists = true;
    const own = (key) => parsed !== null && typeof parsed === 'object' &&
      Object.prototype.hasOwnProperty.call(parsed, key);
    if (own('name') && typeof parsed.name === 'string') result.name = parsed.name;
    if (own('main') && typeof parsed.main === 'string') result.main = parsed.main;
    if (own('exports')) result.exports = parsed.exports;
    if (own('imports')) result.imports = parsed.imports;
    if (own('type') && (parsed.type === 'commonjs' || parsed.type === 'module')) {
      result.type = parsed.type;
    }
  }
  packageCache.set(jsonPath, result);
  return result;
}

const originalReadPackage = packageJsonReader.readPackage;
function readPackage(requestPath) {
  const jsonPath = path.resolve(requestPath, 'package.json');
  const known = packageCache.get(jsonPath);
  if (known !== undefined) return known;
  if (locate(jsonPath) === null) return originalReadPackage(requestPath);
  return readPackageIn(jsonPath);
}

function readPackageScope(checkPath) {
  const rootSeparatorIndex = checkPath.indexOf(path.sep);
  let separatorIndex;
  do {
    separatorIndex = checkPath.lastIndexOf(path.sep);
    checkPath = checkPath.slice(0, separatorIndex);
    if (checkPath.endsWith(`${path.sep}node_modules`)) return false;
    const pjson = readPackage(checkPath + path.sep);
    if (pjson.exists) return { data: pjson, path: checkPath };
  } while (separatorIndex > rootSeparatorIndex);
  return false;
}

packageJsonReader.readPackage = readPackage;
packageJsonReader.readPackageScope = readPackageScope;

// The loader's two overridable hooks warn once when set; these are ours, so
// the warning would only confuse the application's users.
{
  const originalStat = Module._stat;
  const emitWarning = process.emitWarning;
  process.emitWarning = () => {};
  try {
    Module._stat = function stat(filename) {
      const result = statForLoader(filename);
      return result === null ? originalStat(filename) : result;
    };
    Module._readPackage = readPackage;
  } finally {
    process.emitWarning = emitWarning;
  }
}

// Native modules inside an archive load from a real file: the side folder's
// copy for unpacked entries, a checked temporary copy otherwise.
const originalDlopen = process.dlopen;
process.dlopen = function dlopen(module, filename, ...rest) {
  const where = locate(filename);
  if (where === null) return Reflect.apply(originalDlopen, this, arguments);
  const real = openCopy(where, 'r');
  return Reflect.apply(originalDlopen, this, [module, real, ...rest]);
};

module.exports = { locate };
