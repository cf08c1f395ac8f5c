// The legacy error codes of DOMException, as WebIDL keeps them: `code` by
// the exception's name (0 for names without one) and the constants on the
// interface and its prototype. Code that still tests `e.code === 22` for
// a full quota, or `e.code === DOMException.ABORT_ERR`, relies on them.
const CODES = [
  ['IndexSizeError', 'INDEX_SIZE_ERR', 1], ['HierarchyRequestError', 'HIERARCHY_REQUEST_ERR', 3],
  ['WrongDocumentError', 'WRONG_DOCUMENT_ERR', 4], ['InvalidCharacterError', 'INVALID_CHARACTER_ERR', 5],
  ['NoModificationAllowedError', 'NO_MODIFICATION_ALLOWED_ERR', 7], ['NotFoundError', 'NOT_FOUND_ERR', 8],
  ['NotSupportedError', 'NOT_SUPPORTED_ERR', 9], ['InUseAttributeError', 'INUSE_ATTRIBUTE_ERR', 10],
  ['InvalidStateError', 'INVALID_STATE_ERR', 11], ['SyntaxError', 'SYNTAX_ERR', 12],
  ['InvalidModificationError', 'INVALID_MODIFICATION_ERR', 13], ['NamespaceError', 'NAMESPACE_ERR', 14],
  ['InvalidAccessError', 'INVALID_ACCESS_ERR', 15], ['TypeMismatchError', 'TYPE_MISMATCH_ERR', 17],
  ['SecurityError', 'SECURITY_ERR', 18], ['NetworkError', 'NETWORK_ERR', 19], ['AbortError', 'ABORT_ERR', 20],
  ['URLMismatchError', 'URL_MISMATCH_ERR', 21], ['QuotaExceededError', 'QUOTA_EXCEEDED_ERR', 22],
  ['TimeoutError', 'TIMEOUT_ERR', 23], ['InvalidNodeTypeError', 'INVALID_NODE_TYPE_ERR', 24],
  ['DataCloneError', 'DATA_CLONE_ERR', 25],
];
// Constants without an exception name of their own.
const UNNAMED = [['DOMSTRING_SIZE_ERR', 2], ['NO_DATA_ALLOWED_ERR', 6], ['VALIDATION_ERR', 16]];
const BY_NAME = new Map(CODES.map(([name, , code]) => [name, code]));

export function addLegacyCodes(DOMExceptionClass) {
  Object.defineProperty(DOMExceptionClass.prototype, 'code', {
    configurable: true,
    enumerable: true,
    get() { return BY_NAME.get(this.name) ?? 0; },
  });
  for (const [constant, code] of [...CODES.map(([, c, n]) => [c, n]), ...UNNAMED]) {
    const descriptor = { value: code, enumerable: true };
    Object.defineProperty(DOMExceptionClass, constant, descriptor);
    Object.defineProperty(DOMExceptionClass.prototype, constant, descriptor);
  }
}
