'use strict';
// Files inside "vesk" archives, for fs and for require: an archive reads as
// a folder whose contents are read-only; the archive file itself stays an
// ordinary file to write, rename or delete (an archive already open keeps
// reading from its own descriptor). Runs once per environment, before any
// application code. Every byte comes through the archive module's checked
// reads (the entry's hash, or its blocks for streams), never from the
// archive's descriptor, so a validated archive cannot be read past its
// hashes.
//
// Module form: requireBuiltin('common/vesk_fs').

const fs = require('fs');
const path = require('path');
const { Module } = require('internal/modules/cjs/loader');
const packageJsonReader = require('internal/modules/package_json_reader');
const { uvException } = require('internal/errors');
const { toPathIfFileURL, fileURLToPath } = require('internal/url');
const { ERR_INVALID_PACKAGE_CONFIG } = require('internal/errors').codes;
const { getStatsFromBinding } = require('internal/fs/utils');

// One of Node.js's own bindings: the loader's `internalBinding` where the
// layer runs with Node.js's internal require, else process.binding (a
// Worker's layer runs with the public require), whose deprecation notice
// is not the application's concern.
function nodeBinding(name) {
  try {
    return require('internal/bootstrap/realm').internalBinding(name);
  } catch {
    const emitWarning = process.emitWarning;
    process.emitWarning = () => {};
    try {
      return process.binding(name);
    } finally {
      process.emitWarning = emitWarning;
    }
  }
}

const fsBinding = nodeBinding('fs');
const binding = process._linkedBinding(names.veskModule);
const N = binding[names.veskNamesExport];
const Archive = binding[N.archiveClass];
const splitPath = binding[N.splitPath];

// The os module's own table, without loading the module for it.
const { errno } = nodeBinding('constants').os;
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
    // A split into an archive rests on that name not being a folder, which
    // may change until the archive has opened.
    if (!split || !split[N.isArchiveKey] || openArchive(split[N.archivePathKey]) !== null) {
      folderSplits.set(folder, split);
    }
  }
  if (!split || !split[N.isArchiveKey]) return split;
  const innerFolder = split[N.innerPathKey];
  return {
    [N.isArchiveKey]: true,
    [N.archivePathKey]: split[N.archivePathKey],
    [N.innerPathKey]: innerFolder ? `${innerFolder}/${name}` : name,
  };
}

// Whether `text` leaves an archive with a `..`: the file system would find a
// file where the path needs a folder, so it must be given the path as this
// layer resolves it.
function leavesArchive(text) {
  if (!text.includes('..')) return false;
  let prefix = path.isAbsolute(text) ? path.sep : process.cwd();
  for (const part of text.split(path.sep)) {
    if (part === '..' && mayHoldArchive.test(prefix)) {
      const split = splitPath(prefix);
      if (split && split[N.isArchiveKey] && openArchive(split[N.archivePathKey]) !== null) {
        return true;
      }
    }
    prefix = path.resolve(prefix, part);
  }
  return false;
}

// What a path is to this layer: { archive, archivePath, inner, display } for
// a path in an archive that opens (inner '' for the archive itself); the
// resolved text when the path is the file system's but leaves an archive on
// its way; otherwise null. A path through a folder or a missing file named
// like an archive is the file system's, for reads and writes alike.
function locate(target) {
  const file = toPathIfFileURL(target);
  let text;
  if (typeof file === 'string') text = file;
  else if (Buffer.isBuffer(file)) text = file.toString();
  else return null;
  if (!mayHoldArchive.test(text) || text.includes('\0')) return null;
  const resolved = path.resolve(text);
  const split = splitFull(resolved);
  const archive = split && split[N.isArchiveKey] ? openArchive(split[N.archivePathKey]) : null;
  if (archive === null) return leavesArchive(text) ? resolved : null;
  return { archive, archivePath: split[N.archivePathKey], inner: split[N.innerPathKey],
           display: text };
}

function isEntry(located) {
  return located !== null && typeof located === 'object';
}

// The file system's own function, with the path argument at `index` given as
// resolved when the path leaves an archive.
function passOn(original, self, args, located, index = 0) {
  if (typeof located !== 'string') return Reflect.apply(original, self, args);
  const changed = Array.from(args);
  changed[index] = located;
  return Reflect.apply(original, self, changed);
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

// Device, owner and times come from the archive file, as it was when first
// asked.
function archiveFileStats({ archive, archivePath }) {
  let stats = outerStats.get(archivePath);
  if (stats === undefined) {
    // The file being read, even when its path names another by now.
    try {
      stats = originals.fstatSync(archive[N.getFd](), { bigint: true });
    } catch {
      stats = originals.statSync(archivePath, { bigint: true });
    }
    outerStats.set(archivePath, stats);
  }
  return stats;
}

// Every entry has an inode number of its own: a hash of the archive file's
// identity and the entry's path with its links resolved (a link's target
// shares its number, the link itself has its own). The same archive file
// gives the same numbers in every run.
const namedInodes = new Map();

function inodeOf(where, entry) {
  let inner = entry.inner;
  if (entry.kind !== N.kindLink) {
    try {
      inner = resolvedInner(where, entry.inner, 'stat');
    } catch {
      // A path that does not resolve keeps its own name.
    }
  }
  const outer = archiveFileStats(where);
  const key = `${outer.dev}:${outer.ino}\0${inner}`;
  let ino = namedInodes.get(key);
  if (ino === undefined) {
    // FNV-1a, 64 bits, folded to 52 (so that the number form stays exact),
    // never 0.
    let hash = 0xcbf29ce484222325n;
    for (const byte of Buffer.from(key)) {
      hash = BigInt.asUintN(64, (hash ^ BigInt(byte)) * 0x100000001b3n);
    }
    ino = (hash & (2n ** 52n - 1n)) || 1n;
    namedInodes.set(key, ino);
  }
  return ino;
}

const ZERO_TIME = [0n, 0n];
function timeOf(ns) {
  return ns === undefined ? ZERO_TIME : [ns / 1000000000n, ns % 1000000000n];
}

// Stats as the file system gives them: BigIntStats with `bigint`.
function makeStats(where, entry, bigint) {
  const outer = archiveFileStats(where);
  const kind = entry.kind;
  const size = kind === N.kindFile ? BigInt(Math.max(where.archive[N.sizeOf](entry.inner), 0)) : 0n;
  const mode = kind === N.kindDirectory ? 0o040555n : kind === N.kindLink ? 0o120777n : 0o100444n;
  const fields = [outer.dev, mode, 1n, outer.uid, outer.gid, 0n, 4096n, inodeOf(where, entry),
    size, (size + 511n) / 512n, ...timeOf(outer.atimeNs), ...timeOf(outer.mtimeNs),
    ...timeOf(outer.ctimeNs), ...timeOf(outer.birthtimeNs)];
  return getStatsFromBinding(bigint ? BigInt64Array.from(fields) :
    Float64Array.from(fields, Number));
}

function wantsBigint(options) {
  return options !== null && typeof options === 'object' && options.bigint === true;
}

function statSyncIn(where, noFollow, syscall, options) {
  const entry = statEntry(where, noFollow);
  if (entry === null) {
    if (options && options.throwIfNoEntry === false) return undefined;
    throw fail(UV_ENOENT, syscall, where.display);
  }
  return makeStats(where, entry, wantsBigint(options));
}

// The whole file: a Buffer, or a string when an encoding is asked for.
function readFileIn(where, options, syscall) {
  const encoding = typeof options === 'string' ? options : options && options.encoding;
  const flag = options && typeof options === 'object' ? options.flag : undefined;
  if (typeof flag === 'string' && /[wa+]/.test(flag)) throw readOnly('open', where.display);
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

function resolvedInner(where, inner, syscall) {
  const key = `${where.archivePath}\0${inner}`;
  let resolved = innerRealpaths.get(key);
  if (resolved === undefined) {
    resolved = resolveInner({ ...where, inner }, syscall);
    innerRealpaths.set(key, resolved);
  }
  return resolved;
}

function realpathIn(where, syscall) {
  let outer = outerRealpaths.get(where.archivePath);
  if (outer === undefined) {
    outer = originals.realpathSync(where.archivePath);
    outerRealpaths.set(where.archivePath, outer);
  }
  const inner = resolvedInner(where, where.inner, syscall);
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
// bytes, and a file to write, rename or delete); elsewhere it is a folder.
function locateFor(target, rootIsFile) {
  const where = locate(target);
  return isEntry(where) && rootIsFile && where.inner === '' ? null : where;
}

function patchSync(name, implementation, rootIsFile) {
  const original = keep(name);
  fs[name] = function (target, ...rest) {
    const where = locateFor(target, rootIsFile);
    if (!isEntry(where)) return passOn(original, this, arguments, where);
    return implementation(where, ...rest);
  };
}

function patchCallback(name, implementation, rootIsFile) {
  const original = keep(name);
  fs[name] = function (target, ...rest) {
    const where = locateFor(target, rootIsFile);
    if (!isEntry(where)) return passOn(original, this, arguments, where);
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

// fs.promises loads on first use, with the readline, directory and watcher
// modules it needs; its functions are replaced when it loads (see
// common/builtin_loaded), in the order the changes below are listed.
const promiseChanges = [];
function changePromises(change) {
  promiseChanges.push(change);
}

function patchPromise(name, implementation, rootIsFile) {
  const original = fs.promises[name];
  fs.promises[name] = async function (target, ...rest) {
    const where = locateFor(target, rootIsFile);
    if (!isEntry(where)) return passOn(original, this, arguments, where);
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
    if (typeof mode === 'number' && (mode & fs.constants.W_OK)) {
      // The archive file itself may well be writable.
      if (where.inner === '') return originals.accessSync(where.archivePath, mode);
      throw readOnly('access', where.display);
    }
    if (statEntry(where, false) === null) throw fail(UV_ENOENT, 'access', where.display);
    return undefined;
  },
};

for (const [name, implementation] of Object.entries(readers)) {
  const rootIsFile = name === 'readFile';
  patchSync(`${name}Sync`, implementation, rootIsFile);
  patchCallback(name, implementation, rootIsFile);
  changePromises(() => patchPromise(name, implementation, rootIsFile));
}

for (const name of ['realpathSync', 'realpath']) {
  const originalNative = originals[name].native;
  const patched = fs[name];
  patched.native = function (target, ...rest) {
    const where = locate(target);
    return isEntry(where) ? Reflect.apply(patched, this, arguments) :
      passOn(originalNative, this, arguments, where);
  };
}

keep('existsSync');
fs.existsSync = function (target) {
  const where = locate(target);
  if (!isEntry(where)) return passOn(originals.existsSync, this, arguments, where);
  try {
    return statEntry(where, false) !== null;
  } catch {
    return false;
  }
};

keep('exists');
fs.exists = function (target, callback) {
  const where = locate(target);
  if (!isEntry(where)) return passOn(originals.exists, this, arguments, where);
  const found = fs.existsSync(target);
  process.nextTick(() => callback(found));
  return undefined;
};

// ---- Descriptors -------------------------------------------------------------------

// Opening an entry for reading opens a checked copy of it (hashed once, when
// it is made): code that reads through descriptors gets the entry's bytes,
// never the archive's.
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
  return { real, entry };
}

// Descriptors open on entries, so that fstat describes the entry rather
// than its copy. A descriptor closed behind this layer's back may be
// reused; the copy's identity, kept at open, tells a stale record.
const openEntries = new Map();

function remember(fd, where, entry) {
  const copy = originals.fstatSync(fd, { bigint: true });
  openEntries.set(fd, { where, entry, dev: copy.dev, ino: copy.ino });
}

function entryOfFd(fd) {
  const record = openEntries.get(fd);
  if (record === undefined) return null;
  try {
    const now = originals.fstatSync(fd, { bigint: true });
    if (now.dev === record.dev && now.ino === record.ino) return record;
  } catch {
    // Closed: the record is stale.
  }
  openEntries.delete(fd);
  return null;
}

keep('openSync');
fs.openSync = function (target, flags, mode) {
  const where = locateFor(target, true);
  if (!isEntry(where)) return passOn(originals.openSync, this, arguments, where);
  const { real, entry } = openCopy(where, flags);
  const fd = originals.openSync(real, 'r');
  remember(fd, where, entry);
  return fd;
};
keep('open');
fs.open = function (target, flags, mode, callback) {
  const where = locateFor(target, true);
  if (!isEntry(where)) return passOn(originals.open, this, arguments, where);
  const done = [flags, mode, callback].find((argument) => typeof argument === 'function');
  let opened;
  try {
    opened = openCopy(where, typeof flags === 'function' ? 'r' : flags);
  } catch (error) {
    process.nextTick(() => done(error));
    return undefined;
  }
  originals.open(opened.real, 'r', (error, fd) => {
    if (!error) remember(fd, where, opened.entry);
    done(error, fd);
  });
  return undefined;
};

for (const name of ['closeSync', 'close']) {
  const original = keep(name);
  fs[name] = function (fd) {
    openEntries.delete(fd);
    return Reflect.apply(original, this, arguments);
  };
}

keep('fstatSync');
fs.fstatSync = function (fd, options) {
  const record = entryOfFd(fd);
  if (record === null) return Reflect.apply(originals.fstatSync, this, arguments);
  return makeStats(record.where, record.entry, wantsBigint(options));
};
keep('fstat');
fs.fstat = function (fd, options, callback) {
  const record = entryOfFd(fd);
  if (record === null) return Reflect.apply(originals.fstat, this, arguments);
  const done = typeof options === 'function' ? options : callback;
  let stats;
  let error = null;
  try {
    stats = makeStats(record.where, record.entry, wantsBigint(options));
  } catch (caught) {
    error = caught;
  }
  process.nextTick(() => (error ? done(error) : done(null, stats)));
  return undefined;
};

// A FileHandle on the entry's checked copy: reads, readFile and the rest as
// the file system gives them; stat describes the entry.
changePromises(() => {
  const originalPromisesOpen = fs.promises.open;
  fs.promises.open = async function (target, flags, mode) {
    const where = locateFor(target, true);
    if (!isEntry(where)) return passOn(originalPromisesOpen, this, arguments, where);
    const { real, entry } = openCopy(where, flags === undefined ? 'r' : flags);
    const handle = await originalPromisesOpen(real, 'r');
    const fd = handle.fd;
    remember(fd, where, entry);
    const { close } = handle;
    Object.defineProperties(handle, {
      stat: {
        configurable: true, writable: true,
        value: async (options) => makeStats(where, entry, wantsBigint(options)),
      },
      close: {
        configurable: true, writable: true,
        value() {
          openEntries.delete(fd);
          return Reflect.apply(close, this, arguments);
        },
      },
    });
    return handle;
  };
});

// ---- Writes --------------------------------------------------------------------------

// Every call that would change something inside an archive fails; the
// archive file itself is left to the file system.
const writers = {
  writeFile: 'open', appendFile: 'open', mkdir: 'mkdir', rm: 'rm', rmdir: 'rmdir',
  unlink: 'unlink', truncate: 'open', chmod: 'chmod', chown: 'chown', utimes: 'utime',
  mkdtemp: 'mkdtemp',
};
for (const [name, syscall] of Object.entries(writers)) {
  const refuse = (where) => {
    throw readOnly(syscall, where.display);
  };
  patchSync(`${name}Sync`, refuse, true);
  patchCallback(name, refuse, true);
  changePromises(() => {
    if (fs.promises[name]) patchPromise(name, refuse, true);
  });
}

// rm asks lstat first, which calls the archive a folder: removing the
// archive file itself is an unlink (quiet about a missing file with force).
{
  const isArchiveFile = (target) => {
    const where = locate(target);
    return isEntry(where) && where.inner === '';
  };
  const forced = (options) => options !== null && typeof options === 'object' && options.force;
  const rmSync = fs.rmSync;
  fs.rmSync = function (target, options) {
    if (!isArchiveFile(target)) return Reflect.apply(rmSync, this, arguments);
    try {
      return originals.unlinkSync(target);
    } catch (error) {
      if (!(error.code === 'ENOENT' && forced(options))) throw error;
      return undefined;
    }
  };
  const rm = fs.rm;
  fs.rm = function (target, options, callback) {
    if (!isArchiveFile(target)) return Reflect.apply(rm, this, arguments);
    const done = typeof options === 'function' ? options : callback;
    originals.unlink(target, (error) => {
      done(error && !(error.code === 'ENOENT' && forced(options)) ? error : null);
    });
    return undefined;
  };
  changePromises(() => {
    const rmPromise = fs.promises.rm;
    fs.promises.rm = async function (target, options) {
      if (!isArchiveFile(target)) return Reflect.apply(rmPromise, this, arguments);
      return new Promise((resolve, reject) => {
        fs.rm(target, options, (error) => (error ? reject(error) : resolve()));
      });
    };
  });
}

// Calls with two paths: refused when the one they would change lies in an
// archive.
const twoPathWriters = { rename: 'rename', copyFile: 'copyfile', symlink: 'symlink', link: 'link' };
for (const [name, syscall] of Object.entries(twoPathWriters)) {
  // A copy out of an archive reads it; a link's target is only text.
  const sourceMayBeArchive = name === 'copyFile' || name === 'symlink';
  const wrap = (original, callbackStyle) => function (source, destination, ...rest) {
    const from = sourceMayBeArchive ? null : locateFor(source, true);
    const to = locateFor(destination, true);
    const inArchive = isEntry(from) ? from : isEntry(to) ? to : null;
    if (inArchive === null) {
      const reading = name === 'copyFile' ? locateFor(source, true) : null;
      if (isEntry(reading)) {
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
      const resolvedSource = typeof reading === 'string' ? reading : from;
      return Reflect.apply(original, this, [typeof resolvedSource === 'string' ? resolvedSource : source,
        typeof to === 'string' ? to : destination, ...rest]);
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
  changePromises(() => {
    if (fs.promises[name]) fs.promises[name] = wrap(fs.promises[name], 'promise');
  });
}

requireBuiltin('common/builtin_loaded')('internal/fs/promises', () => {
  for (const change of promiseChanges) change();
});

// ---- Streams --------------------------------------------------------------------

// The stream module loads with the first stream read from an archive.
let streams = null;
function archiveStreams() {
  if (streams !== null) return streams;
  const { Readable } = require('stream');

  // Reads through one entry reader, which keeps the entry's current checked
  // block: each block is read and hashed once however small the chunks.
  class ArchiveReadStream extends Readable {
    constructor(where, inner, options) {
      super({ highWaterMark: options.highWaterMark || 64 * 1024, encoding: options.encoding,
              emitClose: options.emitClose !== false, autoDestroy: options.autoClose !== false });
      this.path = where.display;
      this.bytesRead = 0;
      this.pending = false;
      this.reader = where.archive[N.openReader](inner);
      this.position = options.start || 0;
      this.end = options.end === undefined ? Infinity : options.end;
      if (this.reader === false) {
        process.nextTick(() => this.destroy(fail(UV_ENOENT, 'open', this.path)));
        return;
      }
      process.nextTick(() => this.emit('ready'));
    }

    _read(size) {
      const left = this.end - this.position + 1;
      if (left <= 0) {
        this.push(null);
        return;
      }
      const data = this.reader[N.read](this.position, Math.min(size, left));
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

    _destroy(error, callback) {
      // The block and the descriptor go with the stream, not with the
      // collector.
      if (this.reader) this.reader[N.readerClose]();
      callback(error);
    }
  }

  streams = { Readable, ArchiveReadStream };
  return streams;
}

keep('createReadStream');
fs.createReadStream = function (target, options) {
  const where = locateFor(target, true);
  if (!isEntry(where)) return passOn(originals.createReadStream, this, arguments, where);
  const settings = typeof options === 'string' ? { encoding: options } : { ...options };
  const entry = statEntry(where, false);
  if (entry === null || entry.kind !== N.kindFile) {
    const stream = new (archiveStreams().Readable)({ read() {} });
    stream.path = where.display;
    process.nextTick(() => stream.destroy(fail(entry === null ? UV_ENOENT : UV_EISDIR, 'open',
                                               where.display)));
    return stream;
  }
  return new (archiveStreams().ArchiveReadStream)(where, entry.inner, settings);
};

keep('createWriteStream');
fs.createWriteStream = function (target) {
  const where = locateFor(target, true);
  if (!isEntry(where)) return passOn(originals.createWriteStream, this, arguments, where);
  throw readOnly('open', where.display);
};

// ---- Modules ----------------------------------------------------------------------

// Both module loaders ask these: the CommonJS loader through Module._stat
// and Module._readPackage, the ES-module loader through the fs binding's
// internalModuleStat, the package.json reader's `read`, fs.realpathSync and
// fs.promises.readFile. The ES-module resolver keeps its own reference to
// internalModuleStat and to realpathSync once it has loaded, so this layer
// must be in place before anything imports.

// The loader's own file checks: 0 a file, 1 a folder, negative for none;
// null when the path is not inside an archive.
function statForLoader(where) {
  try {
    const entry = statEntry(where, false);
    if (entry === null) return UV_ENOENT;
    return entry.kind === N.kindDirectory ? 1 : 0;
  } catch {
    return UV_ENOENT;
  }
}

function loaderStat(original) {
  return function stat(filename) {
    const where = locate(filename);
    if (isEntry(where)) return statForLoader(where);
    return original(typeof where === 'string' ? where : filename);
  };
}

const packageCache = new Map();

// The package.json record the loaders expect, read from an archive. An
// unreadable file is cached as missing; one that does not parse throws as
// the loader that asked would (the ES-module loader's error for `isESM`).
function readPackageIn(jsonPath, options) {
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
      if (options && options.isESM) {
        const { base, specifier } = options;
        throw new ERR_INVALID_PACKAGE_CONFIG(jsonPath,
          (base ? `"${specifier}" from ` : '') + fileURLToPath(base || specifier), error.message);
      }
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

// The reader's own functions call each other directly, so all three are
// replaced.
const originalRead = packageJsonReader.read;
function readPackageJson(jsonPath, options) {
  const known = packageCache.get(jsonPath);
  if (known !== undefined) return known;
  const where = locate(jsonPath);
  if (isEntry(where)) return readPackageIn(jsonPath, options);
  return Reflect.apply(originalRead, packageJsonReader,
    [typeof where === 'string' ? where : jsonPath, ...Array.prototype.slice.call(arguments, 1)]);
}

function readPackage(requestPath) {
  return readPackageJson(path.resolve(requestPath, 'package.json'));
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

packageJsonReader.read = readPackageJson;
packageJsonReader.readPackage = readPackage;
packageJsonReader.readPackageScope = readPackageScope;

// The binding object is shared by everything in this environment that
// reads it; the CommonJS loader took its own reference long ago.
fsBinding.internalModuleStat = loaderStat(fsBinding.internalModuleStat);

// The loader's two overridable hooks warn once when set; these are ours, so
// the warning would only confuse the application's users.
{
  const originalStat = Module._stat;
  const emitWarning = process.emitWarning;
  process.emitWarning = () => {};
  try {
    Module._stat = loaderStat(originalStat);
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
  if (!isEntry(where)) return passOn(originalDlopen, this, arguments, where, 1);
  const { real } = openCopy(where, 'r');
  return Reflect.apply(originalDlopen, this, [module, real, ...rest]);
};

module.exports = {
  // An entry of an archive that opens, or null.
  locate(target) {
    const where = locate(target);
    return isEntry(where) ? where : null;
  },
};
