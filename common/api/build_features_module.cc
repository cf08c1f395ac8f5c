/*
 * Gives scripts one function per optional feature, each bound to one of two functions that return
 * a constant, so the answers cannot change while the process runs.
 */
#include "common/api/build_features_module.h"

#include <v8.h>

#include "common/bindings/module_function.h"
#include "common/node/linked_module.h"
#include "common/node/names.h"

namespace brivanel {
namespace {

bool FeatureBuiltIn() { return true; }
bool FeatureLeftOut() { return false; }

void InitBuildFeaturesModule(v8::Local<v8::Object> exports, v8::Local<v8::Value>,
                             v8::Local<v8::Context>, void*) {
  // The function bound to a name is the whole answer; no setting is consulted here, so an answer
  // changes by binding the other function.
  SetModuleFunction(exports, kSpellCheckerFeature, &FeatureBuiltIn);
  SetModuleFunction(exports, kDocumentViewerFeature, &FeatureBuiltIn);
  SetModuleFunction(exports, kFakeLocationFeature, &FeatureLeftOut);
  SetModuleFunction(exports, kViewsApiFeature, &FeatureBuiltIn);
  SetModuleFunction(exports, kCastingFeature, &FeatureLeftOut);
  SetModuleFunction(exports, kExtensionsFeature, &FeatureBuiltIn);
}

}  // namespace

BRIVANEL_LINKED_MODULE(RegisterBuildFeaturesModule, kBuildFeaturesModule,
                       InitBuildFeaturesModule)

}  // namespace brivanel
