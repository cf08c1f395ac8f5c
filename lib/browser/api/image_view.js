'use strict';
// The image-view class: the native constructor, whose prototype holds only
// the image member; linked to the view class so an image view has the
// view's members and is an event emitter.

const View = requireBuiltin('browser/api/view');
const ImageView = process._linkedBinding(names.imageViewModule)[names.imageViewExportKey];

Object.setPrototypeOf(ImageView.prototype, View.prototype);
Object.setPrototypeOf(ImageView, View);

module.exports = ImageView;
