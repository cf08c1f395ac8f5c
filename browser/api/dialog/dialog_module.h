// The dialog script module: message boxes (modal, promised, closed by id),
// the error box, and the open and save dialogs (modal and promised).
#pragma once

namespace brivanel {

void RegisterDialogModule();

}  // namespace brivanel
