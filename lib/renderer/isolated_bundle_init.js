// Runs in the main world of a page that may define guest-page elements,
// with `isolatedApi`: the functions that allow the guest element's
// definition and mark a guest element, and what the isolated world left
// for the main world. Guest pages are not built yet, so there is nothing
// to define; the script keeps its place (and its parameter) for them.
'use strict';
void isolatedApi;
