// Settings: the stored document, the repository and the holder.
#include "core/async.h"
#include "features/logging/logger.h"
#include "features/settings/settings.h"
#include "features/settings/settings_repository.h"
#include "fake_clock.h"
#include "memory_preference_store.h"

#include <QTest>

using namespace corvane::app;
using corvane::app::testing::FakeClock;
using corvane::app::testing::MemoryPreferenceStore;
using Json = nlohmann::ordered_json;

// Registers SettingsData so it can serve as a QTest data column in recordsRoundTrip_data.
Q_DECLARE_METATYPE(SettingsData)

namespace {

// The order the encoder writes its top-level keys; keysOf keeps document order, so order is
// compared as well as names.
const QStringList elevenKeys{"destinations",         "minDestinations",    "hotkey",
                             "enableCrashReporting", "restoreIntroShown",  "ignoredFileEndings",
                             "showProgressInTray",   "autoAddShuttleDrives", "shuttleDriveKeywords",
                             "useWaitForFiles",      "visualStyle"};

// Each field is set away from the SettingsData{} defaults the tests show: minDestinations 3, crash
// reporting on, tray progress on, wait for files off, style system, keywords shuttle and transfer,
// no hotkey.
SettingsData everyFieldChanged() {
  SettingsData data;
  // The three destinations cover local and remote types, a mandatory entry and an auto-added one.
  data.destinations = {
      Destination{"/media/backup", "backup", DestinationType::local, false, false},
      Destination{"/mnt/nas/photos", "photos", DestinationType::remote, true, false},
      Destination{"/media/SHUTTLE", "SHUTTLE (EXFAT)", DestinationType::local, false, true},
  };
  data.minDestinations = 1;
  data.hotkeyJson = Json{{"keyCode", 69}, {"modifiers", Json::array({"control", "shift"})}, {"scope", "system"}};
  data.enableCrashReporting = false;
  data.restoreIntroShown = true;
  data.ignoredFileEndings = {"xmp", "thm"};
  data.showProgressInTray = false;
  data.autoAddShuttleDrives = true;
  data.shuttleDriveKeywords = {"ferry"};
  data.useWaitForFiles = true;
  data.visualStyle = VisualStyle::fluent;
  return data;
}

// Parses with ordered_json so items() yields keys in document order; text that is not JSON throws.
QStringList keysOf(const QString& document) {
  QStringList keys;
  const Json json = Json::parse(document.toStdString());
  for (const auto& [key, value] : json.items()) {
    keys.append(QString::fromStdString(key));
  }
  return keys;
}

// Collects every record published while the sink is registered with LogRouter.
class CapturingSink : public LogSink {
 public:
  void publish(const LogRecord& record) override { records.push_back(record); }
  std::vector<LogRecord> records;
};

}  // namespace

class SettingsTest : public QObject {
  Q_OBJECT

 private slots:
  void documentsOfEarlierVersionsTakeTheDefaults() {
    // Missing keys take their defaults, so a document with only the older keys still decodes; "{}"
    // gives exactly SettingsData{}.
    const SettingsData data = decodeSettings(R"({"destinations": [], "minDestinations": 2, "hotkey": null})");
    QCOMPARE(data.minDestinations, 2);
    QVERIFY(data.showProgressInTray);
    QVERIFY(!data.useWaitForFiles);
    QCOMPARE(data.shuttleDriveKeywords, (QStringList{"shuttle", "transfer"}));
    QVERIFY(data.enableCrashReporting);
    QCOMPARE(data.visualStyle, VisualStyle::system);
    QCOMPARE(decodeSettings("{}"), SettingsData{});
  }

  // Fractional numbers truncate toward zero: 2.9 gives 2, 3e0 gives 3, -0.5 gives 0.
  void minDestinationsTruncates_data() {
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("expected");
    QTest::newRow("2.9") << "2.9" << 2;
    QTest::newRow("integer") << "4" << 4;
    QTest::newRow("exponent") << "3e0" << 3;
    QTest::newRow("negative fraction") << "-0.5" << 0;
  }

  void minDestinationsTruncates() {
    QFETCH(QString, number);
    QFETCH(int, expected);
    QCOMPARE(decodeSettings(QStringLiteral(R"({"minDestinations": %1})").arg(number)).minDestinations, expected);
  }

  void hotkeyNullOrAbsentIsNoHotkey() {
    QVERIFY(!decodeSettings(R"({"hotkey": null})").hotkeyJson);
    QVERIFY(!decodeSettings("{}").hotkeyJson);
    // Absent and null both decode to no hotkey, while the encoder always writes the hotkey key, as
    // null.
    const Json stored = Json::parse(encodeSettings(SettingsData{}).toStdString());
    QVERIFY(stored.contains("hotkey"));
    QVERIFY(stored["hotkey"].is_null());
  }

  void hotkeysCompareByContent() {
    const auto withHotkey = [](const char* hotkey) {
      SettingsData data;
      data.hotkeyJson = Json::parse(hotkey);
      return data;
    };
    // Hotkeys compare as JSON values, so the same keys in another order are equal.
    QCOMPARE(withHotkey(R"({"key": "e", "modifiers": ["control"]})"),
             withHotkey(R"({"modifiers": ["control"], "key": "e"})"));
    QVERIFY(withHotkey(R"({"key": "e"})") != withHotkey(R"({"key": "f"})"));
    QVERIFY(withHotkey(R"({"key": "e"})") != SettingsData{});
  }

  void documentHasElevenKeysInOrder() {
    const QString document = encodeSettings(everyFieldChanged());
    QCOMPARE(keysOf(document), elevenKeys);
    const Json json = Json::parse(document.toStdString());
    QVERIFY(json["visualStyle"] == "fluent");
    // A destination is written as path, name, type, mandatory, isAutoAdded in that order, with the
    // type as text.
    QCOMPARE(json["destinations"][1].dump(),
             std::string(R"({"path":"/mnt/nas/photos","name":"photos","type":"remote","mandatory":true,)"
                         R"("isAutoAdded":false})"));
  }

  void recordsRoundTrip_data() {
    QTest::addColumn<SettingsData>("data");
    QTest::newRow("defaults") << SettingsData{};
    QTest::newRow("first record") << SettingsData::firstRecord();
    QTest::newRow("every field changed") << everyFieldChanged();
    SettingsData unicode;
    // Quotes and umlauts check escaping; the empty keyword list must stay empty rather than fall
    // back to the two default keywords.
    unicode.destinations = {Destination{"/media/Sicherung \"Ä\"", "Sicherung \"Ä\"", DestinationType::https}};
    unicode.shuttleDriveKeywords = {};
    unicode.visualStyle = VisualStyle::macos;
    QTest::newRow("quotes, umlauts, empty list") << unicode;
  }

  void recordsRoundTrip() {
    QFETCH(SettingsData, data);
    // The data is checked both through encode and decode directly and through the repository's
    // storage.
    QCOMPARE(decodeSettings(encodeSettings(data)), data);

    auto store = std::make_shared<MemoryPreferenceStore>();
    SettingsRepository repository(store, std::make_shared<FakeClock>());
    waitForTask(repository.saveSettings(data));
    QCOMPARE(repository.loadSettings(), data);
  }

  void wrongDocumentsAreRefused_data() {
    QTest::addColumn<QString>("document");
    QTest::newRow("not JSON") << "{\"destinations\": [";
    QTest::newRow("top level array") << "[]";
    QTest::newRow("top level text") << "\"settings\"";
    // Types are not coerced: the text "3" is not a number and 1 is not a boolean.
    QTest::newRow("minDestinations as text") << R"({"minDestinations": "3"})";
    QTest::newRow("boolean as number") << R"({"useWaitForFiles": 1})";
    QTest::newRow("hotkey as number") << R"({"hotkey": 5})";
    QTest::newRow("text list with a number") << R"({"ignoredFileEndings": ["xmp", 1]})";
    QTest::newRow("destinations as object") << R"({"destinations": {}})";
    QTest::newRow("destination without type") << R"({"destinations": [{"path": "/a", "name": "a"}]})";
    // Destination types and visual styles must be known names; "ftp", "dark" and numbers are
    // refused.
    QTest::newRow("unknown destination type")
        << R"({"destinations": [{"path": "/a", "name": "a", "type": "ftp"}]})";
    QTest::newRow("unknown visualStyle") << R"({"visualStyle": "dark"})";
    QTest::newRow("visualStyle as number") << R"({"visualStyle": 1})";
  }

  void wrongDocumentsAreRefused() {
    QFETCH(QString, document);
    QVERIFY_THROWS_EXCEPTION(SettingsDecodeException, decodeSettings(document));
  }

  void unknownKeysAreIgnored() {
    // Unknown keys are skipped, not refused, while the known keys beside them are still read.
    QCOMPARE(decodeSettings(R"({"theme": "dark", "minDestinations": 1})").minDestinations, 1);
  }

  void destinationTextForm() {
    const Destination destination{"/media/b", "b", DestinationType::remote, false, true};
    QCOMPARE(destination.toString(),
             QStringLiteral("Destination(path: /media/b, name: b, type: DestinationType.remote, mandatory: false, "
                            "isAutoAdded: true)"));
    QVERIFY(SettingsData{}.toString().startsWith(
        "SettingsData(destinations: [], minDestinations: 3, hotkeyJson: null, enableCrashReporting: true, "));
    QVERIFY(SettingsData{}.toString().endsWith("useWaitForFiles: false, visualStyle: VisualStyle.system)"));
  }

  void nothingStoredGivesTheFirstRecordAndWritesNothing() {
    auto store = std::make_shared<MemoryPreferenceStore>();
    Settings settings(std::make_shared<SettingsRepository>(store, std::make_shared<FakeClock>()));
    QCOMPARE(settings.state(), SettingsData::firstRecord());
    // The first record differs from SettingsData{}, at least in tray progress being off, and is
    // not written back.
    QVERIFY(!settings.state().showProgressInTray);
    QCOMPARE(store->writes, 0);
  }

  void oneSetterStoresTheWholeRecord() {
    auto store = std::make_shared<MemoryPreferenceStore>();
    auto repository = std::make_shared<SettingsRepository>(store, std::make_shared<FakeClock>());
    Settings settings(repository);
    QList<bool> seen;
    QObject context;
    // The listener receives the new state once per change.
    settings.listen(&context, [&](const SettingsData& data) { seen.append(data.useWaitForFiles); });

    waitForTask(settings.setUseWaitForFiles(true));

    QCOMPARE(seen, QList<bool>{true});
    // A single setter stores the whole document, all eleven keys, not just its own field.
    QCOMPARE(keysOf(store->values["settings"]), elevenKeys);
    SettingsData expected = SettingsData::firstRecord();
    expected.useWaitForFiles = true;
    QCOMPARE(settings.state(), expected);
    // A new holder reads the same record.
    QCOMPARE(Settings(repository).state(), expected);
  }

  void everySetterReplacesItsField() {
    auto store = std::make_shared<MemoryPreferenceStore>();
    auto repository = std::make_shared<SettingsRepository>(store, std::make_shared<FakeClock>());
    Settings settings(repository);
    const SettingsData target = everyFieldChanged();
    waitForTask(settings.setDestinations(target.destinations));
    waitForTask(settings.setMinDestinations(target.minDestinations));
    waitForTask(settings.setHotkeyJson(target.hotkeyJson));
    waitForTask(settings.setEnableCrashReporting(target.enableCrashReporting));
    // This setter takes no argument; it can only set the flag to true.
    waitForTask(settings.setRestoreIntroShown());
    waitForTask(settings.setIgnoredFileEndings(target.ignoredFileEndings));
    waitForTask(settings.setShowProgressInTray(target.showProgressInTray));
    waitForTask(settings.setAutoAddShuttleDrives(target.autoAddShuttleDrives));
    waitForTask(settings.setShuttleDriveKeywords(target.shuttleDriveKeywords));
    waitForTask(settings.setUseWaitForFiles(target.useWaitForFiles));

    SettingsData expected = target;
    // visualStyle has no setter, so it keeps the first record's value.
    expected.visualStyle = VisualStyle::system;  // no setter; carried along
    QCOMPARE(settings.state(), expected);
    QCOMPARE(repository->loadSettings(), expected);
  }

  void aRefusedSaveFailsTheSetterAndKeepsTheNewState() {
    auto store = std::make_shared<MemoryPreferenceStore>();
    Settings settings(std::make_shared<SettingsRepository>(store, std::make_shared<FakeClock>()));
    store->refuseWrites = true;
    // The state changes before the save, so a refused write fails the setter but leaves 5 in the
    // held state.
    QVERIFY_THROWS_EXCEPTION(PreferenceStoreException, waitForTask(settings.setMinDestinations(5)));
    QCOMPARE(settings.state().minDestinations, 5);
  }

  void anUnreadableDocumentIsKeptAndReported() {
    auto store = std::make_shared<MemoryPreferenceStore>();
    const QString unreadable = R"({"destinations": [{"path": "/media/b", "name": "b", "type": "ftp"}]})";
    store->values["settings"] = unreadable;
    auto clock = std::make_shared<FakeClock>();
    auto repository = std::make_shared<SettingsRepository>(store, clock);
    auto sink = std::make_shared<CapturingSink>();
    LogRouter::instance().addSink(sink);

    Settings settings(repository);
    // The second holder reads the same unreadable document but adds no second kept entry.
    Settings again(repository);  // a second start keeps no second copy
    LogRouter::instance().removeSink(sink);

    QCOMPARE(settings.state(), SettingsData::firstRecord());
    // Kept copies live under "settings.unreadable" as an array of entries with the document and
    // the clock time.
    const Json kept = Json::parse(store->values["settings.unreadable"].toStdString());
    QCOMPARE(kept.size(), 1u);
    QCOMPARE(QString::fromStdString(kept[0]["document"].get<std::string>()), unreadable);
    const auto keptAtText = QString::fromStdString(kept[0]["time"].get<std::string>());
    const QDateTime keptAt = QDateTime::fromString(keptAtText, Qt::ISODateWithMs);
    // The stored time matches the clock to the second.
    QCOMPARE(keptAt.toSecsSinceEpoch(),
             std::chrono::duration_cast<std::chrono::seconds>(clock->now().time_since_epoch()).count());
    // Two records are logged, the first a warning carrying the decode error.
    QCOMPARE(sink->records.size(), 2u);
    QCOMPARE(sink->records[0].level, LogLevel::warning);
    QCOMPARE(sink->records[0].loggerName, QStringLiteral("SettingsRepository"));
    QVERIFY(sink->records[0].error);

    // The first change replaces "settings", the kept copy stays.
    waitForTask(settings.setMinDestinations(2));
    QCOMPARE(repository->loadSettings().minDestinations, 2);
    QVERIFY(Json::parse(store->values["settings.unreadable"].toStdString())[0]["document"] ==
            unreadable.toStdString());

    // A different unreadable document later is added beside the first.
    store->values["settings"] = "not json";
    // The clock moves on before the second unreadable document is read.
    clock->advance(std::chrono::hours(1));
    repository->loadSettings();
    QCOMPARE(Json::parse(store->values["settings.unreadable"].toStdString()).size(), 2u);
  }

  void anUnreadableDocumentThatCannotBeKeptIsNotReportedAsKept() {
    auto store = std::make_shared<MemoryPreferenceStore>();
    store->values["settings"] = "not json";
    // With writes refused, the unreadable document cannot be kept.
    store->refuseWrites = true;
    auto sink = std::make_shared<CapturingSink>();
    LogRouter::instance().addSink(sink);
    Settings settings(std::make_shared<SettingsRepository>(store, std::make_shared<FakeClock>()));
    LogRouter::instance().removeSink(sink);

    QCOMPARE(settings.state(), SettingsData::firstRecord());
    QCOMPARE(sink->records.size(), 2u);
    // The first record is severe instead of a warning, and the second still reports continuing
    // with the first record.
    QCOMPARE(sink->records[0].level, LogLevel::severe);
    QCOMPARE(sink->records[1].message,
             QStringLiteral("Stored settings could not be read; continuing with the first record"));
  }
};

QTEST_GUILESS_MAIN(SettingsTest)
#include "settings_test.moc"
