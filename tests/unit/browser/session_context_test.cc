// Session contexts and their per-session services: the context map (and
// creation that looks its own key up), the zoom-level keeper, the device-id
// salt, granted-device matching and the preferred capture device.
#include "browser/session_context.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "browser/capture_device_registry.h"
#include "browser/device_id_salt.h"
#include "browser/names.h"
#include "browser/zoom_level_prefs_delegate.h"
#include "common/app_paths.h"
#include "platform/base/command_line.h"
#include "platform/base/path_service.h"
#include "platform/base/scoped_temp_dir.h"
#include "platform/content/keyed_service.h"
#include "platform/prefs/pref_service.h"

namespace brivanel {
namespace {

using platform::base::FilePath;
using platform::base::Value;
using platform::content::HostZoomMap;
using platform::content::MediaStreamDevice;
using platform::content::MediaStreamType;

// The fixture gives each test its own session-data folder. The constructor points DIR_SESSION_DATA
// at a fresh temporary directory, so the contexts a test creates by partition name find their
// folders below it. Contexts live in a static map that outlasts a test body, and the destructor
// empties that map so that the next test starts with no context left over.
class SessionContextTest : public ::testing::Test {
 protected:
  // The command line is one object for the whole process, so it is initialised just by the first
  // fixture that finds it missing. CHECK stops the run if the directory can't be made, since the
  // override below needs its path.
  SessionContextTest() {
    if (!platform::base::CommandLine::InitializedForCurrentProcess()) {
      const char* argv[] = {"browser_unittests"};
      platform::base::CommandLine::Init(1, argv);
    }
    CHECK(user_data_.CreateUniqueTempDir());
    platform::base::PathService::Override(DIR_SESSION_DATA, user_data_.GetPath());
  }
  // The order matters: the contexts go while their folder and the path override still exist.
  // user_data_ is a member, so it is destroyed after this body has finished.
  ~SessionContextTest() override {
    SessionContext::DestroyAll();
    platform::base::PathService::RemoveOverrideForTests(DIR_SESSION_DATA);
  }

  platform::base::ScopedTempDir user_data_;
};

// A keyed service whose building looks its own session up again, as a
// service that needs its context's other services would.
struct LookupService : platform::content::KeyedService {
  SessionContext* found = nullptr;
};
// The factory registered below stays in the process-wide registry after its test. While this flag
// is false it returns null, so contexts of other tests get no LookupService.
bool g_look_up_while_building = false;
SessionContext* g_found_while_building = nullptr;

// Looks the context up from inside its own creation, then checks which keys share a context: name
// and in-memory flag tell contexts apart, while letter case and the way a folder is reached do
// not.
TEST_F(SessionContextTest, TheMapFindsOneContextPerKeyAndSurvivesLookupsWhileBuilding) {
  platform::content::KeyedServiceRegistry::GetInstance()->RegisterFactory(
      "test-lookup", platform::base::BindRepeating(
                         [](platform::content::BrowserContext*)
                             -> std::unique_ptr<platform::content::KeyedService> {
                           if (!g_look_up_while_building) return nullptr;
                           // Runs inside the outer FromPartition("re", false). The context must
                           // already be in the map here: creating a second one would run this
                           // factory again with the flag still set, and so on without end.
                           g_found_while_building = SessionContext::FromPartition("re", false);
                           return std::make_unique<LookupService>();
                         }));
  g_look_up_while_building = true;
  SessionContext* re = SessionContext::FromPartition("re", false);
  // Switched off before the contexts below are created, so that the factory takes part in the
  // first creation only.
  g_look_up_while_building = false;
  // The context found from inside is the one returned, and it is whole.
  EXPECT_EQ(g_found_while_building, re);
  // One entry shows that the nested lookup reused the context under construction and added none of
  // its own.
  EXPECT_EQ(SessionContext::GetContextMap().size(), 1u);
  EXPECT_NE(re->prefs(), nullptr);

  // The same name gives two contexts, one on disk and one in memory. The one in memory reports the
  // session-data root as its path and has no preferences file.
  SessionContext* disk = SessionContext::FromPartition("a", false);
  EXPECT_EQ(SessionContext::FromPartition("a", false), disk);
  SessionContext* memory = SessionContext::FromPartition("a", true);
  EXPECT_NE(memory, disk);
  EXPECT_EQ(memory->GetPath(), user_data_.GetPath());
  EXPECT_TRUE(memory->preferences_file().empty());
  // One folder, one context: case variants and a path session over it.
  EXPECT_EQ(SessionContext::FromPartition("A", false), disk);
  EXPECT_EQ(SessionContext::FromPath(disk->GetPath()), disk);
  EXPECT_EQ(SessionContext::FromPath(user_data_.GetPath()), SessionContext::FromPartition("", false));
  // A path elsewhere is a context of its own, never in memory.
  SessionContext* elsewhere = SessionContext::FromPath(user_data_.GetPath().Append("elsewhere"));
  EXPECT_FALSE(elsewhere->IsInMemory());
  EXPECT_NE(elsewhere, disk);
}

TEST_F(SessionContextTest, PartitionNamesBecomeOneSafeLowerCaseComponent) {
  // Letters become lower case, while the hex digits of an escape stay upper case. "." and ".." are
  // escaped because as path components they mean the folder itself and its parent; "..." is an
  // ordinary name and stays. "%" becomes "%25", which keeps the name "a%2Fb" apart from the
  // escaped form of "a/b". The last name is two UTF-8 bytes, each escaped by itself.
  const std::pair<std::string, std::string> cases[] = {
      {"Work", "work"}, {".", "%2E"}, {"..", "%2E%2E"}, {"...", "..."},
      {"a/b", "a%2Fb"}, {"50%", "50%25"}, {"a.b-c_d", "a.b-c_d"}, {"\xC3\xA9", "%C3%A9"},
  };
  for (const auto& [name, escaped] : cases) {
    EXPECT_EQ(SessionContext::EscapePartitionName(name), escaped) << name;
    EXPECT_EQ(SessionContext::PartitionFolder(name),
              user_data_.GetPath().Append(kPartitionsFolderName).Append(escaped));
  }
  // "." is dropped, "b/.." cancels out and the trailing slash goes, which leaves "/a/c".
  EXPECT_EQ(SessionContext::NormalizeFolder(FilePath("/a/./b/../c/")), FilePath("/a/c"));
}

// Both contexts are created while the switches are set. The session's own cache option wins over
// the switch that disables the cache; a session without the option follows the switch.
TEST_F(SessionContextTest, CacheOptionAndSwitches) {
  auto* command_line = platform::base::CommandLine::ForCurrentProcess();
  command_line->AppendSwitch(kDisableHttpCacheSwitch);
  // Digits followed by other text are not read as 99: the size is expected to be 0.
  command_line->AppendSwitchValue(kDiskCacheSizeSwitch, "99 bytes");
  Value::Dict on;
  on.Set(kSessionCacheOption, true);
  SessionContext* with_option = SessionContext::FromPartition("on", false, std::move(on));
  SessionContext* plain = SessionContext::FromPartition("plain", false);
  // The switches go before the expectations, so these also show that a context keeps the values it
  // read at creation. Left in place, they would reach later tests through the shared command line.
  command_line->RemoveSwitch(kDisableHttpCacheSwitch);
  command_line->RemoveSwitch(kDiskCacheSizeSwitch);
  EXPECT_TRUE(with_option->use_cache());
  EXPECT_FALSE(plain->use_cache());
  EXPECT_EQ(plain->cache_size(), 0);
}

TEST_F(SessionContextTest, ZoomKeeperStoresPerHostLevelsPerPartitionAndCleansUpOnLoad) {
  SessionContext* context = SessionContext::FromPartition("zoom", false);
  platform::prefs::PrefService* prefs = context->prefs();
  const FilePath second_path = context->GetPath().Append("second");
  // Both keepers write to the same preference of the same PrefService. The key made from the
  // partition's path is what keeps their levels apart, hence the assertion that the two keys
  // differ.
  const std::string first_key = ZoomLevelPrefsDelegate::PartitionKey(context->GetPath());
  const std::string second_key = ZoomLevelPrefsDelegate::PartitionKey(second_path);
  ASSERT_NE(first_key, second_key);
  {
    // Stored before the map is set up: a level, one equal to the default,
    // a non-number and an empty host.
    platform::prefs::ScopedDictPrefUpdate update(prefs, kPerHostZoomLevelsPreference);
    Value::Dict levels;
    levels.Set("kept.example", 1.5);
    // 0.0005 is not exactly the default but close enough to count as equal to it, so it is
    // expected to be dropped on load.
    levels.Set("same.example", 0.0005);
    levels.Set("text.example", "2");
    levels.Set("", 2.0);
    update->Set(first_key, std::move(levels));
  }
  HostZoomMap map;
  ZoomLevelPrefsDelegate first(prefs, context->GetPath());
  // Loading does two things: it copies the usable levels into the map and removes the others from
  // the preference. Of the four entries stored above, one remains in both places.
  first.InitHostZoomMap(&map);
  EXPECT_DOUBLE_EQ(map.GetZoomLevelForHostAndScheme("https", "kept.example"), 1.5);
  EXPECT_EQ(map.host_levels().size(), 1u);
  // Reads the preference anew at each call, so every expectation sees the dictionary as it is
  // after the latest change.
  auto stored = [&](const std::string& key) {
    return prefs->GetDict(kPerHostZoomLevelsPreference)->FindDict(key);
  };
  EXPECT_EQ(stored(first_key)->size(), 1u);

  map.SetZoomLevelForHost("new.example", 3);
  map.SetZoomLevelForHostAndScheme("https", "scheme.example", 2);  // not kept
  map.SetTemporaryZoomLevel(1, 1, 4);                               // not kept
  map.SetZoomLevelForHost("kept.example", 0);                       // the default: removed
  // The count goes from one (kept.example) to two with new.example and back to one when
  // kept.example returns to the default. The scheme level and the temporary level add nothing.
  EXPECT_EQ(stored(first_key)->size(), 1u);
  EXPECT_EQ(stored(first_key)->FindDouble("new.example"), 3);

  HostZoomMap second_map;
  ZoomLevelPrefsDelegate second(prefs, second_path);
  second.InitHostZoomMap(&second_map);
  // The same host gets 3 in one partition and -2 in the other. Negative levels are stored like
  // positive ones.
  second_map.SetZoomLevelForHost("new.example", -2);
  EXPECT_EQ(stored(first_key)->FindDouble("new.example"), 3);
  EXPECT_EQ(stored(second_key)->FindDouble("new.example"), -2);

  // In memory: no keeper at all.
  EXPECT_EQ(SessionContext::FromPartition("zoom", true)->CreateZoomLevelDelegate(second_path),
            nullptr);
}

TEST_F(SessionContextTest, ZoomLevelsThatAreNoNumbersReachNeitherTheMapNorTheKeeper) {
  SessionContext* context = SessionContext::FromPartition("zoom-finite", false);
  HostZoomMap map;
  ZoomLevelPrefsDelegate keeper(context->prefs(), context->GetPath());
  keeper.InitHostZoomMap(&map);
  int heard = 0;
  auto subscription = map.AddZoomLevelChangedCallback(platform::base::BindRepeating(
      [](int* heard, const HostZoomMap::ZoomLevelChange&) { ++*heard; }, &heard));
  // The one finite level comes first, so that the refused ones below have something they could
  // wrongly overwrite.
  map.SetZoomLevelForHost("a.example", 1);
  // Three values through four setters make twelve calls, on a host with a level, a host without
  // one, a scheme and a view. None may change the map or notify, so heard stays at 1.
  for (double level : {std::nan(""), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
    map.SetZoomLevelForHost("a.example", level);
    map.SetZoomLevelForHost("b.example", level);
    map.SetZoomLevelForHostAndScheme("https", "a.example", level);
    map.SetTemporaryZoomLevel(1, 1, level);
  }
  EXPECT_EQ(heard, 1);
  // View (1, 1) still gets the host's level, so neither the temporary nor the scheme level took
  // hold.
  EXPECT_DOUBLE_EQ(map.GetZoomLevelForView(1, 1, "https", "a.example"), 1);
  EXPECT_FALSE(map.HasZoomLevel("https", "b.example"));
  const Value::Dict* stored = context->prefs()
                                  ->GetDict(kPerHostZoomLevelsPreference)
                                  ->FindDict(ZoomLevelPrefsDelegate::PartitionKey(context->GetPath()));
  // Asserted, not just expected, because the next lines dereference the pointer.
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->size(), 1u);
  EXPECT_EQ(stored->FindDouble("a.example"), 1);
  // A temporary change names its view.
  HostZoomMap::ZoomLevelChange last;
  auto named = map.AddZoomLevelChangedCallback(platform::base::BindRepeating(
      [](HostZoomMap::ZoomLevelChange* last, const HostZoomMap::ZoomLevelChange& change) {
        *last = change;
      },
      &last));
  map.SetTemporaryZoomLevel(7, 9, 2);
  EXPECT_EQ(last.mode, HostZoomMap::ZOOM_CHANGED_TEMPORARY_ZOOM);
  EXPECT_EQ(last.render_process_id, 7);
  EXPECT_EQ(last.render_view_id, 9);
}

TEST_F(SessionContextTest, SaltIsMadeOnceKeptAndReplacedByAReset) {
  SessionContext* one = SessionContext::FromPartition("one", false);
  SessionContext* two = SessionContext::FromPartition("two", false);
  const std::string salt = one->GetMediaDeviceIdSalt();
  EXPECT_EQ(salt.size(), 32u);
  EXPECT_EQ(one->GetMediaDeviceIdSalt(), salt);
  EXPECT_NE(two->GetMediaDeviceIdSalt(), salt);
  // The reset works on the preferences alone, without the context. The next call on the context
  // must still give a new salt, so it can't go on using an old copy.
  DeviceIdSalt::Reset(one->prefs());
  const std::string after = one->GetMediaDeviceIdSalt();
  EXPECT_NE(after, salt);
  EXPECT_EQ(one->prefs()->GetString(kDeviceIdSaltPreference), after);
}

TEST_F(SessionContextTest, GrantedDevicesMatchByTypeRules) {
  // An absent argument leaves its key out of the record altogether, which the table below needs to
  // tell missing fields from differing ones.
  auto record = [](std::optional<int> vendor, std::optional<int> product,
                   std::optional<std::string> serial, std::optional<std::string> port = {}) {
    Value::Dict d;
    if (vendor) d.Set(kDeviceVendorIdKey, *vendor);
    if (product) d.Set(kDeviceProductIdKey, *product);
    if (serial) d.Set(kDeviceSerialNumberKey, *serial);
    if (port) d.Set(kSerialPortPersistentIdKey, *port);
    return d;
  };
  struct Case {
    int type;
    Value::Dict given, stored;
    bool match;
  };
  // HID and USB records need a serial number, and vendor and product must agree, where missing on
  // both sides counts as agreeing but missing on one does not. Serial ports go by the persistent
  // id alone, so vendor 9 on one side does no harm, and two records without an id don't match. An
  // unknown type matches nothing.
  Case cases[] = {
      {kHidDeviceType, record(1, 2, "s"), record(1, 2, "s"), true},
      {kUsbDeviceType, record({}, {}, "s"), record({}, {}, "s"), true},
      {kHidDeviceType, record(1, {}, "s"), record(1, 2, "s"), false},
      {kUsbDeviceType, record(1, 2, "s"), record(1, 2, "t"), false},
      {kHidDeviceType, record(1, 2, {}), record(1, 2, {}), false},
      {kSerialPortDeviceType, record({}, {}, {}, "p"), record(9, {}, {}, "p"), true},
      {kSerialPortDeviceType, record({}, {}, {}, {}), record({}, {}, {}, {}), false},
      {7, record(1, 2, "s"), record(1, 2, "s"), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SessionContext::DeviceRecordsMatch(c.type, c.given, c.stored), c.match) << c.type;

  SessionContext* context = SessionContext::FromPartition("devices", true);
  const std::string origin = "https://a.example";
  // Granted twice so that the revoke below has two equal grants to deal with.
  context->GrantDevicePermission(origin, record(1, 2, "s"), kUsbDeviceType);
  context->GrantDevicePermission(origin, record(1, 2, "s"), kUsbDeviceType);
  EXPECT_TRUE(context->CheckDevicePermission(origin, record(1, 2, "s"), kUsbDeviceType));
  EXPECT_FALSE(context->CheckDevicePermission(origin, record(1, 2, "s"), kHidDeviceType));
  EXPECT_FALSE(context->CheckDevicePermission("https://b.example", record(1, 2, "s"), kUsbDeviceType));
  // One revoke removes both grants.
  context->RevokeDevicePermission(origin, record(1, 2, "s"), kUsbDeviceType);
  EXPECT_FALSE(context->CheckDevicePermission(origin, record(1, 2, "s"), kUsbDeviceType));
}

TEST(CaptureDeviceRegistryTest, PreferredDeviceIsTheFirstEligibleOfTheSystemList) {
  const platform::content::MediaStreamDevices devices = {
      {MediaStreamType::kDeviceVideoCapture, "/dev/video2", "Second"},
      {MediaStreamType::kDeviceVideoCapture, "/dev/video0", "First"},
  };
  struct Case {
    std::vector<std::string> eligible;
    std::optional<std::string> id;
  };
  // An empty eligible list admits every device. The order of the eligible list has no say: with
  // video0 and video2 both allowed, video2 wins because the system lists it first. If no eligible
  // device is present the answer is none, not some other device.
  const Case cases[] = {
      {{}, "/dev/video2"},
      {{"/dev/video0"}, "/dev/video0"},
      {{"/dev/video0", "/dev/video2"}, "/dev/video2"},
      {{"/dev/video9"}, std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<MediaStreamDevice> device = CaptureDeviceRegistry::PickPreferred(devices, c.eligible);
    // Both sides are reduced to an optional id, so that "no device" can be compared like any other
    // result.
    EXPECT_EQ(device ? std::optional<std::string>(device->id) : std::nullopt, c.id);
  }
  EXPECT_FALSE(CaptureDeviceRegistry::PickPreferred({}, {}));

  auto* system = platform::content::MediaCaptureDevices::GetInstance();
  // Replaces the audio list of the shared MediaCaptureDevices instance, so the result does not
  // depend on the machine's hardware.
  system->SetAudioCaptureDevicesForTesting(
      {{MediaStreamType::kDeviceAudioCapture, "hw:1,0", "Microphone"}});
  std::optional<MediaStreamDevice> audio =
      CaptureDeviceRegistry::Instance()->GetPreferredAudioDevice(nullptr, {});
  ASSERT_TRUE(audio);
  EXPECT_EQ(audio->name, "Microphone");
}

}  // namespace
}  // namespace brivanel
