'use strict';
// The capture sources: getSources({types, thumbnailSize, fetchWindowIcons})
// resolves with the screens and windows asked for, each with its name, id,
// thumbnail, display id and (windows, when asked) application icon.

const binding = process._linkedBinding(names.captureSourceModule);

function getSources(options) {
  const given = options === undefined ? {} : options;
  if (given === null || typeof given !== 'object') throw new TypeError(names.captureTypesError);
  const types = given[names.captureTypesOption];
  if (!Array.isArray(types) ||
      !types.every((t) => t === names.captureTypeScreen || t === names.captureTypeWindow))
    throw new TypeError(names.captureTypesError);
  const size = given[names.captureThumbnailSizeOption] ?? { width: 150, height: 150 };
  const icons = Boolean(given[names.captureFetchIconsOption]);
  const lister = binding[names.createCaptureListerFunction]();
  let settle;
  const result = new Promise((resolve, reject) => { settle = { resolve, reject }; });
  lister[names.captureFinishedMethod] = (sources) => settle.resolve(sources);
  lister[names.captureErrorMethod] = (text) => settle.reject(new Error(text));
  // A size no bitmap can hold throws here, before anything starts; the
  // answer always comes on a later task.
  lister[names.startListingMethod](types.includes(names.captureTypeWindow),
    types.includes(names.captureTypeScreen), size, icons);
  return result;
}

module.exports = { [names.getSourcesFunction]: getSources };
