#include "ProgramRun.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const std::wstring &zentu()
{
    static const std::wstring program = thisFolder() + L"\\Zentu.exe";
    return program;
}

// The stand-in engine closes the window right after the first frame.
const std::vector<std::pair<std::wstring, std::wstring>> kCloseAfterFrame = {{L"ZENTU_STANDIN_CLOSE_AFTER_FRAME", L"1"}};

// Sets the user's desktop DPI for as long as the object lives. The destructor writes 96, the
// unscaled value, and also runs when an assertion leaves the case early, so later cases find the
// plain 10,10,1280x720 bounds again.
class DesktopDpi {
public:
    explicit DesktopDpi(DWORD dpi) { set(dpi); }
    ~DesktopDpi() { set(96); }

private:
    static void set(DWORD dpi)
    {
        RegSetKeyValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"LogPixels", REG_DWORD, &dpi, sizeof(dpi));
    }
};

TEST(ZentuProgram, ShowsTheWindowAtTheFirstFrameAndExitsWithZeroWhenItCloses)
{
    const ProgramRun run = runProgram(zentu(), L"", kCloseAfterFrame);
    // No exit code means that the program was still running when the wait ended, so this must be
    // checked before the value is read.
    ASSERT_TRUE(run.exitCode.has_value()) << "still running; log:\n" << run.log;
    EXPECT_EQ(*run.exitCode, 0u) << run.log;
    // The pair of lines shows that the window stays hidden until the first frame is there, and
    // that showing it neither moves nor resizes it.
    EXPECT_TRUE(run.hasLine("frame before visible=0 bounds=10,10,1280x720")) << run.log;
    EXPECT_TRUE(run.hasLine("frame after visible=1 bounds=10,10,1280x720")) << run.log;
    EXPECT_TRUE(run.hasLine("project assets=data\\engine_assets icu=data\\icudtl.dat library=data\\app.so entry= options=0,0"))
        << run.log;
    EXPECT_TRUE(run.hasLine("destroy")) << "the engine was not stopped\n" << run.log;
    EXPECT_NE(run.log.find("registrar DeepLinksPlugin\nplugin DeepLinks=DeepLinksPlugin\n"
                           "registrar FileSelectorPlugin\nplugin FileSelector=FileSelectorPlugin\n"
                           "registrar PushCorePlugin\n"
                           "registrar PrintingPlugin\nplugin Printing=PrintingPlugin\n"
                           "registrar SharingPlugin\nplugin Sharing=SharingPlugin\n"
                           "registrar SpeechRecognitionPlugin\nplugin SpeechRecognition=SpeechRecognitionPlugin\n"
                           "registrar UrlLauncherPlugin\nplugin UrlLauncher=UrlLauncherPlugin\n"),
              std::string::npos)
        << run.log;
}

TEST(ZentuProgram, StartsTheEngineInASingleThreadedComApartment)
{
    const ProgramRun run = runProgram(zentu(), L"", kCloseAfterFrame);
    // Comparing with an optional covers both failures at once: a program still running and one
    // that ended with another code.
    ASSERT_EQ(run.exitCode, std::optional<DWORD>(0)) << run.log;
    EXPECT_TRUE(run.hasLine("com single-threaded")) << run.log;
}

// The caption and the task bar show the program's own icon, not the system's default.
TEST(ZentuProgram, TheWindowClassCarriesTheProgramsIcon101)
{
    const ProgramRun run = runProgram(zentu(), L"", kCloseAfterFrame);
    ASSERT_EQ(run.exitCode, std::optional<DWORD>(0)) << run.log;
    EXPECT_TRUE(run.hasLine("class icon 101")) << run.log;
}

// As the application's entry routine does at every start: the core first, then the default
// app with the build's options, answered by the core inside the program.
TEST(ZentuProgram, AnswersTheApplicationsInitialisationOfThePushPlatform)
{
    // The list passed here is the whole set of extra variables, so the closing entry has to be
    // repeated beside the new one.
    const ProgramRun run =
        runProgram(zentu(), L"", {kCloseAfterFrame[0], {L"ZENTU_STANDIN_PUSH_CORE_START", L"1"}});
    ASSERT_EQ(run.exitCode, std::optional<DWORD>(0)) << run.log;
    const std::string core = "push core initializeCore ok apps=0";
    const std::string app = "push core initializeApp ok name=[DEFAULT] apiKey=AIzaStandInKey "
                            "appId=1:42:windows:standin messagingSenderId=42 projectId=zentu-standin "
                            "authDomain=zentu-standin.localhost storageBucket= dataCollection=0 constants=0";
    ASSERT_TRUE(run.hasLine(core)) << run.log;
    ASSERT_TRUE(run.hasLine(app)) << run.log;
    // Both lines were asserted first, because find answers npos for a missing line and the
    // comparison would then say nothing about order.
    EXPECT_LT(run.log.find(core), run.log.find(app));
}

// Started from the desktop under a debugger: a console of its own opens, and what the program
// and the engine write to standard output and error shows there.
TEST(ZentuProgram, UnderADebuggerOpensAConsoleThatReceivesOutputAndErrors)
{
    const ProgramRun run = runProgram(zentu(), L"", {kCloseAfterFrame[0], {L"ZENTU_STANDIN_CHECK_CONSOLE", L"1"}},
                                      20000, true);
    ASSERT_EQ(run.exitCode, std::optional<DWORD>(0)) << run.log;
    EXPECT_TRUE(run.hasLine("output streams resynchronised")) << run.log;
    EXPECT_TRUE(run.hasLine("console stdout=console stderr=console shows=stdout,stderr")) << run.log;
    EXPECT_EQ(run.output, "") << "written where the debugger captured the streams, not to the new console";
}

TEST(ZentuProgram, OpensAtTheSizeScaledByTheDesktopsDpi)
{
    // The bounds are left, top, then width by height, not the right and bottom edges. At 120 DPI
    // the factor is 1.25: 10 gives 12.5, cut to 12, and 1280x720 gives 1600x900.
    const struct {
        DWORD dpi;
        const char *bounds;
    } cases[] = {
        {120, "12,12,1600x900"},
        {144, "15,15,1920x1080"},
        {168, "17,17,2240x1260"},
    };
    for (const auto &c : cases) {
        // Must come before runProgram, so the program finds the new value when it starts.
        DesktopDpi dpi(c.dpi);
        const ProgramRun run = runProgram(zentu(), L"", kCloseAfterFrame);
        ASSERT_EQ(run.exitCode, std::optional<DWORD>(0)) << c.dpi << " DPI\n" << run.log;
        EXPECT_TRUE(run.hasLine("dpi " + std::to_string(c.dpi))) << run.log;
        EXPECT_TRUE(run.hasLine(std::string("frame after visible=1 bounds=") + c.bounds)) << c.dpi << " DPI\n" << run.log;
    }
}

TEST(ZentuProgram, ExitsWithOneWhenTheEngineCannotStart)
{
    // Each start-up step fails in turn. The closing entry stays in the list so that a program
    // which opened its window after all would still end and fail on its exit code.
    for (const wchar_t *failure : {L"controller", L"engine", L"view"}) {
        const ProgramRun run = runProgram(zentu(), L"", {{L"ZENTU_STANDIN_FAIL", failure}, kCloseAfterFrame[0]});
        ASSERT_TRUE(run.exitCode.has_value()) << "the message loop ran\n" << run.log;
        EXPECT_EQ(*run.exitCode, 1u) << run.log;
        EXPECT_FALSE(run.hasLine("frame after visible=1 bounds=10,10,1280x720")) << run.log;
    }
}

TEST(ZentuProgram, ExitsWithOneWhenTheEngineLibraryIsMissing)
{
    // Only the program and the plugin library are copied, so the engine's library is not beside
    // the program when it starts.
    const std::wstring folder = tempFolder(L"zentu-without-engine");
    for (const wchar_t *file : {L"Zentu.exe", L"zentu_plugins.dll"})
        ASSERT_TRUE(CopyFileW((thisFolder() + L"\\" + file).c_str(), (folder + L"\\" + file).c_str(), FALSE));
    const ProgramRun run = runProgram(folder + L"\\Zentu.exe", L"", kCloseAfterFrame);
    ASSERT_TRUE(run.exitCode.has_value()) << "still running";
    EXPECT_EQ(*run.exitCode, 1u);
    EXPECT_EQ(run.log, "");
}

// The program path is dropped; every other argument keeps its place, as UTF-8 (hex here).
TEST(ZentuProgram, HandsTheArgumentsToTheEngineAsUtf8)
{
    // The expected arguments are the UTF-8 bytes in hex: the e with an accent is c3a9, and the
    // surrogate pair d83d de00 becomes the four bytes f09f9880. An empty argument keeps its slot,
    // so "three" stays at index 2.
    const struct {
        const wchar_t *commandLine;
        std::vector<std::string> arguments;
    } cases[] = {
        {L"", {}},
        {L"one \"\" three", {"6f6e65", "", "7468726565"}},
        {L"caf\u00e9 \xd83d\xde00", {"636166c3a9", "f09f9880"}},
        {L"a \xd800 b", {"61", "", "62"}}, // an unpaired surrogate becomes ""
    };
    for (const auto &c : cases) {
        const ProgramRun run = runProgram(zentu(), c.commandLine, kCloseAfterFrame);
        ASSERT_EQ(run.exitCode, std::optional<DWORD>(0)) << run.log;
        // The count is checked too, since the loop below would not notice an additional argument.
        EXPECT_TRUE(run.hasLine("arguments " + std::to_string(c.arguments.size()))) << run.log;
        for (size_t i = 0; i < c.arguments.size(); ++i)
            EXPECT_TRUE(run.hasLine("argument " + std::to_string(i) + " [" + c.arguments[i] + "]")) << run.log;
    }
}

// Looks under one fixed language and code page, so a string stored under another reads as
// "(none)". The length counts the closing null, which is cut off: "Zentu" is reported as 6 and 5
// characters are kept.
std::wstring versionText(const std::vector<char> &block, const wchar_t *name)
{
    void *value = nullptr;
    UINT length = 0;
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904e4\\") + name;
    if (!VerQueryValueW(block.data(), path.c_str(), &value, &length) || length == 0)
        return L"(none)";
    return std::wstring(static_cast<const wchar_t *>(value), length - 1);
}

TEST(ZentuProgram, CarriesItsVersionIconAndManifest)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(zentu().c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(zentu().c_str(), 0, size, block.data()));

    // VerQueryValueW points this into `block` and copies nothing, so the block must stay alive
    // while the fields are read.
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT fixedLength = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void **>(&fixed), &fixedLength));
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(0, 1));
    EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(21, 11));
    EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(0, 1));
    EXPECT_EQ(fixed->dwProductVersionLS, MAKELONG(21, 11));

    const struct {
        const wchar_t *name;
        const wchar_t *value;
    } texts[] = {
        {L"FileVersion", L"1.0.11+21"}, {L"ProductVersion", L"1.0.11+21"}, {L"ProductName", L"Zentu"},
        {L"InternalName", L"Zentu"},    {L"OriginalFilename", L"Zentu.exe"}, {L"FileDescription", L"Zentu Desktop"},
        {L"CompanyName", L"Zentu Inc"},
    };
    for (const auto &text : texts)
        EXPECT_EQ(versionText(block, text.name), text.value) << text.name;

    // Mapped as data, the program's code does not run and its libraries are not loaded, yet its
    // resources can be found.
    HMODULE image = LoadLibraryExW(zentu().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(image, nullptr);
    EXPECT_NE(FindResourceW(image, MAKEINTRESOURCEW(101), RT_GROUP_ICON), nullptr) << "icon group 101";
    HICON icon = static_cast<HICON>(LoadImageW(image, MAKEINTRESOURCEW(101), IMAGE_ICON, 32, 32, 0));
    EXPECT_NE(icon, nullptr);
    // An icon loaded without LR_SHARED belongs to the caller.
    if (icon)
        DestroyIcon(icon);
    HRSRC manifestResource = FindResourceW(image, MAKEINTRESOURCEW(1), RT_MANIFEST);
    ASSERT_NE(manifestResource, nullptr);
    // The resource is not closed by a null, so its size is passed along. The text is copied and
    // stays valid after FreeLibrary.
    const std::string manifest(static_cast<const char *>(LockResource(LoadResource(image, manifestResource))),
                               SizeofResource(image, manifestResource));
    for (const char *part : {"level=\"asInvoker\" uiAccess=\"false\"", ">PerMonitorV2<",
                             "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"})
        EXPECT_NE(manifest.find(part), std::string::npos) << part;
    FreeLibrary(image);
}

} // namespace
