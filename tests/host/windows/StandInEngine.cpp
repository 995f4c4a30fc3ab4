// A stand-in for zentu_engine.dll: the embedding interface with a plain child window as the
// engine's view. It reports a first frame, answers a message when told to, can be told to
// fail, carries the application's messages to the host's channel handlers, and notes what it
// saw (for tests in the same process through StandIn.h, for tests that run Zentu.exe in the
// file named by ZENTU_STANDIN_LOG).
#include "StandIn.h"
#include "StandInEngine.h"
#include "StandInLog.h"
#include "StandInProcess.h"
#include "StandInStartup.h"

#include <map>
#include <memory>
#include <set>
#include <shellscalingapi.h>
#include <string>
#include <vector>

// The token a host handler gets to answer with. It is deleted when the host sends the answer or
// when the engine stops, and must not be used after either.
struct ZentuMessageReply {
    int call;
};

namespace {

struct ChannelHandler {
    ZentuMessageHandler handler = nullptr;
    void *userData = nullptr;
    ZentuReleaseCallback release = nullptr;
    std::string registrar;
};

} // namespace

// `openReplies` holds the replies handed out and not yet answered, so that stopping can answer and
// free them. `startupDone` begins true so that an engine without start-up calls waits only for its
// first frame.
struct ZentuEngine {
    ZentuFrameCallback frameCallback = nullptr;
    void *frameUserData = nullptr;
    std::map<std::string, std::unique_ptr<ZentuPluginRegistrar>> registrars;
    std::map<std::string, ChannelHandler> handlers;
    std::set<ZentuMessageReply *> openReplies;
    bool framed = false;
    bool startupDone = true;
};

// The engine is a member, so the engine pointer given to the host is valid exactly as long as the
// controller.
struct ZentuViewController {
    ZentuEngine engine;
    HWND view = nullptr;
};

namespace {

constexpr UINT kFrameMessage = WM_APP + 0x10;
// wparam: the call's number.
constexpr UINT kDeliverMessage = WM_APP + 0x11;
constexpr wchar_t kViewClass[] = L"ZentuStandInView";

struct Settings {
    int failure = StandInStarts;
    UINT dpi = 0;
    UINT answeredMessage = 0;
    LRESULT answer = 0;
};

// The two live counts go up and down with their objects; the other numbers only grow until a
// reset.
struct Seen {
    std::map<UINT, int> messages;
    int fontReloads = 0;
    int liveControllers = 0;
    int frames = 0;
    int starts = 0;
    int liveHandlers = 0;
    std::string registrars;
    std::string channels;
};

// One message of the application on a channel, from its sending to its answer.
struct Call {
    // Set to null when the engine stops; the entry itself stays, so its answer can still be read.
    ZentuViewController *controller = nullptr;
    std::string channel;
    ChannelBytes message;
    bool answered = false;
    ChannelBytes answer;
    AnswerCallback onAnswer;
};

Settings settings;
Seen seen;
// Made with the first view and reused by later ones. It has no controller in its user data, so the
// view procedure ignores the private messages for it.
HWND parking = nullptr;
std::map<int, Call> calls;
// A reset leaves this alone: a delivery still queued for a forgotten call then finds no entry
// instead of hitting a new call with the same number.
int lastCall = 0;

// The first answer counts; a second one, or one for a forgotten call, is dropped.
void answerCall(int number, const ChannelBytes &answer)
{
    const auto found = calls.find(number);
    if (found == calls.end() || found->second.answered)
        return;
    Call &call = found->second;
    call.answered = true;
    call.answer = answer;
    // The callback is taken out of the entry before it runs, when the call already reads as
    // answered. It may send the next call, which inserts into `calls`; a std::map keeps `call`
    // valid through that.
    if (AnswerCallback onAnswer = std::move(call.onAnswer))
        onAnswer(call.controller, answer);
}

void deliver(ZentuViewController *controller, int number)
{
    const auto found = calls.find(number);
    if (found == calls.end())
        return;
    // The handler is looked up at delivery, not at sending, so one set or removed in between
    // counts.
    const auto handler = controller->engine.handlers.find(found->second.channel);
    if (handler == controller->engine.handlers.end()) {
        answerCall(number, {});
        return;
    }
    auto *reply = new ZentuMessageReply{number};
    // Must come before the handler runs: an answer given inside the handler takes the reply out of
    // this set again.
    controller->engine.openReplies.insert(reply);
    // A copy: the handler may answer at once, and the answer may send the next call.
    const ChannelBytes message = found->second.message;
    const ChannelHandler target = handler->second;
    target.handler(message.data(), message.size(), reply, target.userData);
}

void releaseHandler(const ChannelHandler &handler)
{
    // A handler given no release routine stays counted: its data is never given back.
    if (!handler.release)
        return;
    handler.release(handler.userData);
    --seen.liveHandlers;
}

// Rebuilds the whole text, in the map's key order, from the one engine passed. Channels "b" of P2
// and "a" of P1 give "a=P1,b=P2".
void noteChannels(const ZentuEngine &engine)
{
    seen.channels.clear();
    for (const auto &[channel, handler] : engine.handlers) {
        if (!seen.channels.empty())
            seen.channels += ',';
        seen.channels += channel + "=" + handler.registrar;
    }
}

// The order matters: callbacks are dropped first, so the empty answers below run no application
// code, and handler data is released only after the open replies are settled.
void stopEngine(ZentuViewController *controller)
{
    ZentuEngine &engine = controller->engine;
    // The application stops with the engine: nothing of it waits for answers any more.
    for (auto &[number, call] : calls) {
        if (call.controller != controller)
            continue;
        call.controller = nullptr;
        call.onAnswer = nullptr;
    }
    // Unanswered replies are answered with nothing, then every handler's data is released.
    for (ZentuMessageReply *reply : engine.openReplies) {
        // Only marks the call as answered with no bytes, as its callback is gone by now.
        answerCall(reply->call, {});
        delete reply;
    }
    engine.openReplies.clear();
    // Release routines run while this map is being walked, so they must not set or remove handlers
    // on this engine.
    for (const auto &[channel, handler] : engine.handlers)
        releaseHandler(handler);
    engine.handlers.clear();
    noteChannels(engine);
}

// Called after a frame and after the start-up calls; whichever comes last finds both flags set.
// The close is posted to the host's top-level window, so the current message is finished first.
void closeWhenDone(ZentuViewController *controller)
{
    const ZentuEngine &engine = controller->engine;
    if (engine.framed && engine.startupDone && StandInLog::environment("ZENTU_STANDIN_CLOSE_AFTER_FRAME") == "1")
        PostMessageW(GetAncestor(controller->view, GA_ROOT), WM_CLOSE, 0, 0);
}

std::string utf8(const wchar_t *text)
{
    if (!text)
        return "(null)";
    // With length -1 the size includes the ending null: "ab" gives 3, the string gets 2
    // characters, and the second call writes its null onto the string's own terminator. A failed
    // conversion gives 0 and an empty string.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string result(size > 0 ? size - 1 : 0, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), size, nullptr, nullptr);
    return result;
}

// Makes arguments independent of encoding and line breaks in the log. Byte 0xC3 gives 12 and 3, so
// "c3"; reading bytes as unsigned keeps values from 0x80 up from becoming negative indexes.
std::string hex(const char *bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string result;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes); *p; ++p) {
        result += digits[*p >> 4];
        result += digits[*p & 15];
    }
    return result;
}

// The last pair is a size, not a corner: a frame from 10,10 to 650,370 reads
// "bounds=10,10,640x360".
std::string windowState(HWND window)
{
    RECT frame{};
    GetWindowRect(window, &frame);
    return "visible=" + std::to_string(IsWindowVisible(window) ? 1 : 0) + " bounds=" + std::to_string(frame.left) +
           "," + std::to_string(frame.top) + "," + std::to_string(frame.right - frame.left) + "x" +
           std::to_string(frame.bottom - frame.top);
}

LRESULT CALLBACK viewProcedure(HWND view, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == kFrameMessage) {
        auto *controller = reinterpret_cast<ZentuViewController *>(GetWindowLongPtrW(view, GWLP_USERDATA));
        if (!controller)
            return 0;
        ++seen.frames;
        HWND top = GetAncestor(view, GA_ROOT);
        // Logged on both sides of the callback, so a run shows whether the first frame is what
        // made the window visible.
        StandInLog::line("frame before " + windowState(top));
        if (ZentuFrameCallback callback = controller->engine.frameCallback) {
            // Cleared before the call: a callback serves one frame, and one that asks for the next
            // frame must not have its request wiped.
            controller->engine.frameCallback = nullptr;
            callback(controller->engine.frameUserData);
        }
        StandInLog::line("frame after " + windowState(top));
        if (StandInLog::enabled())
            StandInLog::line("class icon " + ClassIconOf(top));
        controller->engine.framed = true;
        closeWhenDone(controller);
        return 0;
    }
    if (message == kDeliverMessage) {
        if (auto *controller = reinterpret_cast<ZentuViewController *>(GetWindowLongPtrW(view, GWLP_USERDATA)))
            deliver(controller, static_cast<int>(wparam));
        return 0;
    }
    return DefWindowProcW(view, message, wparam, lparam);
}

HWND makeView(ZentuViewController *controller, int width, int height)
{
    HINSTANCE module = nullptr;
    // Gets the module that holds this code, not the program's, because the window class is
    // registered under it. The reference count is left unchanged, so there is nothing to free.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&viewProcedure), &module);
    WNDCLASSW viewClass{};
    // The class is registered once per process; later views find it here.
    if (!GetClassInfoW(module, kViewClass, &viewClass)) {
        viewClass.lpfnWndProc = &viewProcedure;
        viewClass.hInstance = module;
        viewClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(DKGRAY_BRUSH));
        viewClass.lpszClassName = kViewClass;
        RegisterClassW(&viewClass);
    }
    // A view is a child from the start; until the host adopts it, a hidden window holds it.
    if (!parking)
        parking = CreateWindowExW(0, kViewClass, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, module, nullptr);
    HWND view = CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height, parking, nullptr,
                                module, nullptr);
    // The controller is attached only after creation, so messages sent while the window is being
    // created go without it. On failure the caller gets null, the same as a view told to fail.
    if (view)
        SetWindowLongPtrW(view, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(controller));
    return view;
}

} // namespace

extern "C" {

__declspec(dllexport) ZentuViewController *zentu_view_controller_create(int width, int height,
                                                                       const ZentuEngineProjectDesc *project)
{
    // The environment wins over the setting made through `standin_engine_fail`, which a test
    // cannot call in another process. An unknown word falls back to that setting.
    std::string failure = StandInLog::environment("ZENTU_STANDIN_FAIL");
    const int fail = failure == "controller" ? StandInNoController
                     : failure == "engine"   ? StandInNoEngine
                     : failure == "view"     ? StandInNoView
                                             : settings.failure;
    StandInLog::line("create " + std::to_string(width) + "x" + std::to_string(height));
    StandInLog::line("project assets=" + utf8(project->assetsPath) + " icu=" + utf8(project->icuDataPath) +
                     " library=" + utf8(project->applicationLibraryPath) + " entry=" + project->entryPointName +
                     " options=" + std::to_string(project->engineOption1) + "," +
                     std::to_string(project->engineOption2));
    StandInLog::line("arguments " + std::to_string(project->entryPointArgumentCount));
    for (int i = 0; i < project->entryPointArgumentCount; ++i)
        StandInLog::line("argument " + std::to_string(i) + " [" + hex(project->entryPointArguments[i]) + "]");
    if (StandInLog::enabled()) {
        StandInLog::line("com " + ComApartment());
        // Writes to the console it finds: only where a test asks for it.
        if (StandInLog::environment("ZENTU_STANDIN_CHECK_CONSOLE") == "1")
            StandInLog::line("console " + ConsoleState());
    }
    // The log lines above are written even for a refused start, but the counts are not touched.
    if (fail == StandInNoController)
        return nullptr;
    auto *controller = new ZentuViewController;
    ++seen.liveControllers;
    ++seen.starts;
    // Without a view the controller is still returned. A missing engine shows only when the host
    // asks for the engine.
    if (fail != StandInNoView)
        controller->view = makeView(controller, width, height);
    // The application's entry routine runs now; its messages reach the host through the loop.
    if (controller->view && StandInLog::environment("ZENTU_STANDIN_PUSH_CORE_START") == "1") {
        // Set before the start-up calls begin, so a frame that comes first cannot close the window
        // while they are still waiting for answers.
        controller->engine.startupDone = false;
        StartPushCore(controller, [](ZentuViewController *started) {
            started->engine.startupDone = true;
            closeWhenDone(started);
        });
    }
    return controller;
}

__declspec(dllexport) void zentu_view_controller_destroy(ZentuViewController *controller)
{
    // Handler data is released while the controller and its view still exist. The window goes
    // next, and the memory last, because the view's user data points to it.
    stopEngine(controller);
    if (controller->view)
        DestroyWindow(controller->view);
    --seen.liveControllers;
    StandInLog::line("destroy");
    delete controller;
}

__declspec(dllexport) ZentuEngine *zentu_view_controller_engine(ZentuViewController *controller)
{
    const bool noEngine = settings.failure == StandInNoEngine || StandInLog::environment("ZENTU_STANDIN_FAIL") == "engine";
    return noEngine ? nullptr : &controller->engine;
}

__declspec(dllexport) HWND zentu_view_controller_view_window(ZentuViewController *controller)
{
    return controller->view;
}

__declspec(dllexport) void zentu_view_controller_force_redraw(ZentuViewController *controller)
{
    // Posted, so the frame and its callback come from the message loop and never inside this call.
    PostMessageW(controller->view, kFrameMessage, 0, 0);
}

__declspec(dllexport) BOOL zentu_engine_handle_top_level_message(ZentuEngine *, HWND, UINT message, WPARAM, LPARAM,
                                                                 LRESULT *result)
{
    // Every message is counted, answered or not. Message 0 means that no answer is set, so it can
    // never be the answered one.
    ++seen.messages[message];
    if (settings.answeredMessage == 0 || message != settings.answeredMessage)
        return FALSE;
    *result = settings.answer;
    return TRUE;
}

__declspec(dllexport) void zentu_engine_reload_system_fonts(ZentuEngine *)
{
    ++seen.fontReloads;
}

__declspec(dllexport) void zentu_engine_set_next_frame_callback(ZentuEngine *engine, ZentuFrameCallback callback,
                                                                void *userData)
{
    // One callback is kept at a time; a new one replaces a waiting one.
    engine->frameCallback = callback;
    engine->frameUserData = userData;
}

__declspec(dllexport) ZentuPluginRegistrar *zentu_engine_registrar_for_plugin(ZentuEngine *engine,
                                                                              const char *registrationName)
{
    // Each request is noted, repeats included, while the registrar is made once per name and stays
    // owned by the engine.
    if (!seen.registrars.empty())
        seen.registrars += ',';
    seen.registrars += registrationName;
    StandInLog::line(std::string("registrar ") + registrationName);
    std::unique_ptr<ZentuPluginRegistrar> &registrar = engine->registrars[registrationName];
    if (!registrar) {
        registrar = std::make_unique<ZentuPluginRegistrar>();
        // Cuts the name to 63 characters and a null; the map's key keeps it whole.
        lstrcpynA(registrar->registrationName, registrationName, sizeof(registrar->registrationName));
        registrar->engine = engine;
    }
    return registrar.get();
}

__declspec(dllexport) void zentu_registrar_set_message_handler(ZentuPluginRegistrar *registrar, const char *channel,
                                                               ZentuMessageHandler handler, void *userData,
                                                               ZentuReleaseCallback release)
{
    ZentuEngine &engine = *registrar->engine;
    // Channels belong to the engine, so a handler set through one registrar replaces that of
    // another. The old one is removed and released before the new one is stored; a null handler
    // just removes.
    const auto old = engine.handlers.find(channel);
    if (old != engine.handlers.end()) {
        const ChannelHandler replaced = old->second;
        engine.handlers.erase(old);
        releaseHandler(replaced);
    }
    if (handler) {
        engine.handlers[channel] = {handler, userData, release, registrar->registrationName};
        ++seen.liveHandlers;
    }
    noteChannels(engine);
}

__declspec(dllexport) void zentu_message_reply_send(ZentuMessageReply *reply, const uint8_t *data, size_t size)
{
    const auto call = calls.find(reply->call);
    // Taking the reply out of the set keeps `stopEngine` from deleting it a second time.
    if (call != calls.end() && call->second.controller)
        call->second.controller->engine.openReplies.erase(reply);
    // Copied because the reply is deleted before the answer is passed on, which may run a callback
    // that sends the next call.
    const int number = reply->call;
    delete reply;
    answerCall(number, ChannelBytes(data, data + size));
}

__declspec(dllexport) UINT zentu_dpi_for_monitor(HMONITOR monitor)
{
    // A DPI set by a test is returned as it is, with no log line and no look at the monitor.
    if (settings.dpi != 0)
        return settings.dpi;
    UINT x = USER_DEFAULT_SCREEN_DPI;
    UINT y = USER_DEFAULT_SCREEN_DPI;
    if (FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &x, &y)))
        return USER_DEFAULT_SCREEN_DPI;
    StandInLog::line("dpi " + std::to_string(x));
    return x;
}

__declspec(dllexport) void zentu_resync_output_streams(void)
{
    StandInLog::line("output streams resynchronised");
}

// Running engines are not stopped, and the parking window stays for later views.
void standin_engine_reset(void)
{
    settings = Settings();
    seen = Seen();
    calls.clear();
}
void standin_engine_fail(int failure) { settings.failure = failure; }
void standin_engine_set_dpi(UINT dpi) { settings.dpi = dpi; }
void standin_engine_answer(UINT message, LRESULT result)
{
    settings.answeredMessage = message;
    settings.answer = result;
}
int standin_engine_seen(UINT message) { return seen.messages[message]; }
int standin_engine_font_reloads(void) { return seen.fontReloads; }
int standin_engine_live_controllers(void) { return seen.liveControllers; }
int standin_engine_frames(void) { return seen.frames; }
// The text belongs to `seen`: it holds until the next registrar request or reset.
const char *standin_engine_registrars(void) { return seen.registrars.c_str(); }
int standin_engine_starts(void) { return seen.starts; }

int standin_engine_send(ZentuViewController *controller, const char *channel, const uint8_t *message, size_t size)
{
    // No callback is given; the test asks for the answer by number instead.
    return SendToHost(controller, channel, ChannelBytes(message, message + size), {});
}

int standin_engine_answered(int call)
{
    const auto found = calls.find(call);
    // An unknown number reads as 0, just like a call still waiting.
    return found != calls.end() && found->second.answered ? 1 : 0;
}

const uint8_t *standin_engine_call_answer(int call, size_t *size)
{
    const auto found = calls.find(call);
    if (found == calls.end() || !found->second.answered) {
        *size = 0;
        return nullptr;
    }
    *size = found->second.answer.size();
    // The bytes stay in place until a reset. For an empty answer go by the size, not the pointer.
    return found->second.answer.data();
}

const char *standin_engine_channels(void) { return seen.channels.c_str(); }
int standin_engine_live_handlers(void) { return seen.liveHandlers; }
}

// Needs a controller with a view, because the view's procedure makes the delivery. The entry is
// stored before the message is posted, so the delivery can find it by number.
int SendToHost(ZentuViewController *controller, const std::string &channel, ChannelBytes message,
               AnswerCallback onAnswer)
{
    const int number = ++lastCall;
    calls[number] = {controller, channel, std::move(message), false, {}, std::move(onAnswer)};
    PostMessageW(controller->view, kDeliverMessage, static_cast<WPARAM>(number), 0);
    return number;
}
