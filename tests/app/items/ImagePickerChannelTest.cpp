// Picking a picture over the file selector channel: the host's plugin with its dialog answered
// by the test, and the editor's reaction to a pick, a cancel and a failure of the picker.
#include "AwaitTask.h"
#include "FileSelectorPlugin.h"
#include "NativePlugins.h"
#include "WidgetTest.h"
#include "engine/Engine.h"
#include "engine/EngineView.h"
#include "engine/MethodChannel.h"
#include "screens/items/AddItemScreen.h"
#include "screens/items/ItemImagePicker.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"
#include "widgets/NavigatorHost.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class ImagePicker : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(engine.runEntryRoutine([](EngineContext *) { return 0; })); }
    void TearDown() override { FileSelectorPlugin::setDialogForTesting({}); }

    EngineView view;
    Engine engine{EngineProject{}, &view};
};

} // namespace

TEST_F(ImagePicker, HostPluginAnswersThePathOrNothingWhenCancelled)
{
    NativePlugins::registerAll(&engine);
    EXPECT_EQ(engine.pluginRegistrationOrder().value(1), FileSelectorPlugin::kRegistrationName);
    QString filterSeen;
    QString answer = QStringLiteral("/tmp/pictures/mug.png");
    FileSelectorPlugin::setDialogForTesting([&](QWidget *, const QString &, const QString &filter) {
        filterSeen = filter;
        return answer;
    });
    EXPECT_EQ(awaitTask(ItemImagePicker::pickImage()), std::optional<QString>(answer));
    EXPECT_TRUE(filterSeen.startsWith("Images (*.jpg *.jpeg *.png")) << filterSeen.toStdString();
    answer.clear();
    EXPECT_EQ(awaitTask(ItemImagePicker::pickImage()), std::nullopt);

    // Extensions become part of the dialog's filter: anything but letters and digits is refused.
    MethodChannel channel(engine.appMessenger(), ItemImagePicker::channel);
    const QVariantMap bad{{"label", "Images"}, {"extensions", QStringList{"png) (*"}}};
    EXPECT_THROW(awaitTask(channel.invoke(QStringLiteral("openFile"), bad)), PlatformException);
}

TEST_F(ImagePicker, EditorTakesAPickKeepsItsPictureOnCancelAndReportsAFailure)
{
    std::function<void(MethodResult)> answer;
    MethodChannel(engine.nativeMessenger(), ItemImagePicker::channel)
        .setMethodCallHandler([&](const MethodCall &, MethodResult result) { answer(result); });

    NavigatorHost host;
    host.resize(900, 900);
    host.show();
    auto *screen = new AddItemScreen;
    Navigator::push(screen);
    auto *preview = screen->findChild<QLabel *>("imagePreview");
    auto *remove = screen->findChild<QPushButton *>("removeImageButton");
    auto *gallery = screen->findChild<QPushButton *>("galleryButton");

    const QString picture = QStringLiteral(ZENTU_SOURCE_DIR "/tests/app/items/no-such-picture.png");
    answer = [&](MethodResult result) { result.success(picture); };
    QTest::mouseClick(gallery, Qt::LeftButton);
    WAIT_UNTIL(remove->isVisible(), 5000);

    // The pick the gallery button runs, awaited to its end: a cancel changes nothing.
    answer = [](MethodResult result) { result.success(); };
    awaitTask(screen->_pickImage());
    EXPECT_TRUE(remove->isVisible());

    answer = [](MethodResult result) { result.error("denied", "Access to the pictures folder was refused"); };
    QTest::mouseClick(gallery, Qt::LeftButton);
    WAIT_EQ(MessageBar::currentText(screen), "Unable to pick image: Access to the pictures folder was refused", 5000);
    EXPECT_TRUE(remove->isVisible());
    EXPECT_FALSE(preview->text().isEmpty() && preview->pixmap().isNull());
}

// The dialog opens among the user's pictures, or at home without a Pictures folder, never in
// the folder the program was started from.
TEST(ImagePickerFolder, OpensInPicturesOrHome)
{
    const QDir home = QDir::home();
    home.rmdir(QStringLiteral("Pictures"));
    EXPECT_EQ(FileSelectorPlugin::startFolder(), QDir::homePath());
    ASSERT_TRUE(home.mkpath(QStringLiteral("Pictures")));
    EXPECT_EQ(FileSelectorPlugin::startFolder(), home.filePath(QStringLiteral("Pictures")));
    home.rmdir(QStringLiteral("Pictures"));
}
