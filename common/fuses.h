// The fuses: eight on/off flags fixed in the executable itself, each
// switching one feature of the runtime for a given build. They are read
// from the loaded image on every call, never cached, so that the bytes in
// the produced executable alone decide (the fuse tool changes them). Any
// thread may call the accessors at any time, before anything else is set
// up. A fuse is on exactly when its byte is '1'.
#pragma once

namespace brivanel {

// 0: the executable may run as a plain Node.js interpreter.
bool IsRunAsNodeEnabled();
// 1: cookies are stored encrypted.
bool IsCookieEncryptionEnabled();
// 2: the Node.js options and certificate-path variables are honoured.
bool IsNodeOptionsEnvEnabled();
// 3: inspector options reach Node.js.
bool IsNodeInspectArgsEnabled();
// 4: archives are checked against the executable's integrity records.
bool IsArchiveIntegrityCheckEnabled();
// 5: the application may only be loaded from its archive.
bool IsOnlyLoadAppFromArchiveEnabled();
// 6: the browser loads its start-up snapshot from the alternative file.
bool IsAltBrowserDataFileEnabled();
// 7: the file scheme gets extra privileges.
bool IsFileProtocolPrivilegesEnabled();

}  // namespace brivanel
