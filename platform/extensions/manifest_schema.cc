/*
 * Holds constant data: a JSON text stating which manifest keys are known, their types and limits,
 * and a list of permission names with its length. No code here checks a manifest. The include is
 * needed for linkage: a namespace-scope const is internal by default, and the header's extern
 * declarations make these visible to other sources.
 */
#include "platform/extensions/manifest_schema.h"

namespace platform::extensions {

// At the top level three keys are required; manifest_version 2 or 3 is within range, 4 is not. A
// nested "required" applies to each object of that kind: a content_scripts entry with js but no
// matches does not conform. "file", "glob" and "choices" are not standard JSON Schema keywords, so
// a general validator would not enforce them.
const std::string_view kManifestSchema = R"json({
  "type": "object",
  "required": ["manifest_version", "name", "version"],
  "properties": {
    "manifest_version": {"type": "integer", "minimum": 2, "maximum": 3},
    "name": {"type": "string"},
    "version": {"type": "string"},
    "description": {"type": "string"},
    "key": {"type": "string"},
    "default_locale": {"type": "string"},
    "background": {
      "type": "object",
      "properties": {
        "page": {"type": "string", "file": true},
        "scripts": {"type": "array", "items": {"type": "string", "file": true}},
        "persistent": {"type": "boolean"},
        "service_worker": {"type": "string", "file": true},
        "type": {"type": "string", "enum": ["classic", "module"]}
      }
    },
    "content_scripts": {
      "type": "array",
      "items": {
        "type": "object",
        "required": ["matches"],
        "properties": {
          "matches": {"type": "array", "items": {"type": "string"}},
          "exclude_matches": {"type": "array", "items": {"type": "string"}},
          "js": {"type": "array", "items": {"type": "string", "file": true}},
          "css": {"type": "array", "items": {"type": "string", "file": true}},
          "run_at": {"type": "string", "enum": ["document_start", "document_end", "document_idle"]},
          "all_frames": {"type": "boolean"},
          "match_about_blank": {"type": "boolean"},
          "world": {"type": "string", "enum": ["ISOLATED", "MAIN"]}
        }
      }
    },
    "permissions": {"type": "array", "items": {"type": "string"}},
    "host_permissions": {"type": "array", "items": {"type": "string"}},
    "web_accessible_resources": {
      "type": "array",
      "items": {
        "choices": [
          {"type": "string", "glob": true},
          {
            "type": "object",
            "required": ["resources"],
            "properties": {
              "resources": {"type": "array", "items": {"type": "string", "glob": true}},
              "matches": {"type": "array", "items": {"type": "string"}}
            }
          }
        ]
      }
    },
    "devtools_page": {"type": "string", "file": true},
    "icons": {"type": "object", "additionalProperties": {"type": "string", "file": true}},
    "mime_types_handler": {"type": "string", "file": true},
    "mime_types": {"type": "array", "items": {"type": "string"}}
  }
})json";

const std::string_view kKnownPermissions[] = {
    "activeTab", "scripting", "storage", "tabs", "unlimitedStorage", "webNavigation",
};
// The header declares the array without a bound, so std::size works only where the initializer is
// visible. Adding a name above updates the count, now 6.
const size_t kKnownPermissionCount = std::size(kKnownPermissions);

}  // namespace platform::extensions
