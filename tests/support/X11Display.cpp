/*
 * Runs a private Xvfb, and openbox on it when asked, then inspects and drives their windows over
 * short-lived XCB connections. start picks a display number that looks free, launches Xvfb and
 * waits until a client can connect. startWindowManager needs that display; it launches openbox and
 * waits until openbox both announces itself and activates a probe window. Each query opens its own
 * Connection, finds a window by title through findBelow, and reads properties or sends synthetic
 * events; it returns false, 0 or nullopt when the connection or window is missing or when the
 * build has no XCB. The destructor stops the window manager before the server.
 */
#include "support/X11Display.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QList>
#include <QStandardPaths>
#include <QThread>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>

#include "support/TestEnv.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#ifdef ZOL_TEST_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace zoltest {

// The window manager is stopped before the X server; each gets terminate, then kill when it has
// not ended within five seconds.
X11Display::~X11Display()
{
    if (m_windowManager.state() != QProcess::NotRunning) {
        m_windowManager.terminate();
        if (!m_windowManager.waitForFinished(5000)) {
            m_windowManager.kill();
            m_windowManager.waitForFinished(2000);
        }
    }
    // A server that never started or has already ended needs nothing more.
    if (m_server.state() == QProcess::NotRunning)
        return;
    m_server.terminate();
    if (!m_server.waitForFinished(5000)) {
        m_server.kill();
        m_server.waitForFinished(2000);
    }
}

#ifdef ZOL_TEST_HAVE_XCB
namespace {

// Owns one connection for a scope, so every query below uses a fresh one. xcb_connect hands back a
// connection object even when it fails, so ok() checks the error state and not only null.
struct Connection {
    xcb_connection_t* c = nullptr;
    explicit Connection(const QString& display) : c(xcb_connect(display.toLocal8Bit().constData(), nullptr)) {}
    ~Connection() { xcb_disconnect(c); }
    bool ok() const { return c && !xcb_connection_has_error(c); }
};

// XCB replies are allocated with malloc and belong to the caller; this pointer frees them and
// holds null when the request failed.
template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// only_if_exists is 0, so an unknown name is created; XCB_ATOM_NONE comes back only when no reply
// arrived.
xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr),
                                     &std::free);
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Asks for up to 1024 32-bit units (4 KiB) of any type. Only 8-bit data counts as text, so a
// missing property, whose format is 0, gives an empty string.
QString textProperty(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property)
{
    Reply<xcb_get_property_reply_t> r(
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr),
        &std::free);
    if (!r || r->format != 8)
        return {};
    return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(r.get())),
                             xcb_get_property_value_length(r.get()));
}

// The root of the first screen; Xvfb here is started with only screen 0.
xcb_window_t rootOf(xcb_connection_t* c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// The mapped window of that title below `parent`, or none. Without a window
// manager, top-level windows are the root's own children; with one, they sit
// inside its frames.
xcb_window_t findBelow(xcb_connection_t* c, xcb_window_t parent, const QString& title, int depth, bool shownOnly)
{
    const xcb_atom_t netWmName = atom(c, "_NET_WM_NAME");
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr), &std::free);
    if (!tree)
        return XCB_WINDOW_NONE;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const xcb_window_t w = children[i];
        Reply<xcb_get_window_attributes_reply_t> a(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr), &std::free);
        // With shownOnly, a window that is not viewable is skipped together with all its children.
        // A window whose attributes cannot be read is skipped in either mode.
        if (!a || (shownOnly && a->map_state != XCB_MAP_STATE_VIEWABLE))
            continue;
        if (textProperty(c, w, netWmName) == title || textProperty(c, w, XCB_ATOM_WM_NAME) == title)
            return w;
        // The depth counts further levels: with findShown's 3, the root's children and three
        // levels beneath them are searched, four levels in all, deep enough to reach a client
        // inside openbox's frame.
        if (depth > 0)
            if (const xcb_window_t found = findBelow(c, w, title, depth - 1, shownOnly); found != XCB_WINDOW_NONE)
                return found;
    }
    return XCB_WINDOW_NONE;
}

xcb_window_t findShown(xcb_connection_t* c, const QString& title)
{
    return findBelow(c, rootOf(c), title, 3, true);
}

// Shown or not; a window the window manager has framed is found in its frame.
xcb_window_t findAny(xcb_connection_t* c, const QString& title)
{
    return findBelow(c, rootOf(c), title, 3, false);
}

// Only 32-bit data is read, whether atoms or window ids. The value length is in bytes, so a
// 12-byte value gives three entries.
QList<xcb_atom_t> atomsProperty(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type)
{
    Reply<xcb_get_property_reply_t> r(
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, type, 0, 1024), nullptr), &std::free);
    QList<xcb_atom_t> values;
    if (!r || r->format != 32)
        return values;
    const auto* v = static_cast<const xcb_atom_t*>(xcb_get_property_value(r.get()));
    for (int i = 0; i < xcb_get_property_value_length(r.get()) / 4; ++i)
        values << v[i];
    return values;
}

// A request is lost when its connection closes right after it: true once
// the server has answered a later one.
bool synced(xcb_connection_t* c)
{
    // GetInputFocus is a round trip: its reply comes only after the server has handled every
    // earlier request on this connection, so a non-null reply means they all reached it.
    Reply<xcb_get_input_focus_reply_t> sync(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr), &std::free);
    return sync != nullptr;
}

// A client message of this type about window w, sent to `to` with the event
// mask given; answers once the server has taken it.
bool sendClientMessage(xcb_connection_t* c, xcb_window_t to, uint32_t mask, xcb_window_t w, const char* type,
                       std::initializer_list<quint32> data)
{
    // Format 32 fills the five 32-bit data slots in order; slots that no value fills stay zero
    // from the initialiser.
    xcb_client_message_event_t e = {};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = w;
    e.type = atom(c, type);
    int i = 0;
    for (quint32 d : data)
        e.data.data32[i++] = d;
    xcb_send_event(c, 0, to, mask, reinterpret_cast<const char*>(&e));
    return synced(c);
}

// A message to the window manager about window w, as pagers and taskbars
// send it.
bool tellWindowManager(xcb_connection_t* c, xcb_window_t w, const char* type, std::initializer_list<quint32> data)
{
    // Sent to the root with the substructure masks, so the client that selected
    // SubstructureRedirect on the root, the window manager, receives it.
    return sendClientMessage(c, rootOf(c), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                             w, type, data);
}

xcb_window_t parentOf(xcb_connection_t* c, xcb_window_t w)
{
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr), &std::free);
    return tree ? tree->parent : xcb_window_t(XCB_WINDOW_NONE);
}

// The window's rectangle on the screen.
std::optional<QRect> screenRect(xcb_connection_t* c, xcb_window_t w)
{
    // The geometry gives the size. The position comes from translating the origin to the root,
    // because the geometry's x and y are relative to the parent, which for a framed client is the
    // frame.
    Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr), &std::free);
    Reply<xcb_translate_coordinates_reply_t> at(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, rootOf(c), 0, 0), nullptr), &std::free);
    if (!g || !at)
        return std::nullopt;
    return QRect(at->dst_x, at->dst_y, g->width, g->height);
}

// The key code that gives the keysym, and whether Shift is needed for it.
std::optional<std::pair<xcb_keycode_t, bool>> keyFor(xcb_connection_t* c, quint32 keysym)
{
    // Fetches the keysym table for every keycode, row by row, with perCode keysyms per code. For
    // example, keycodes 8 to 255 give a count of 248.
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    Reply<xcb_get_keyboard_mapping_reply_t> map(
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, uint8_t(count)), nullptr),
        &std::free);
    if (!map)
        return std::nullopt;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
    const int perCode = map->keysyms_per_keycode;
    // Column 0 holds the unshifted keysym and column 1 the shifted one, so a hit in column 1 means
    // Shift. The search goes column by column, so an unshifted match on any key wins over a
    // shifted one.
    for (int column = 0; column < std::min(perCode, 2); ++column)
        for (int i = 0; i < count; ++i)
            if (syms[i * perCode + column] == keysym)
                return std::pair{xcb_keycode_t(setup->min_keycode + i), column == 1};
    return std::nullopt;
}

bool sendKey(xcb_connection_t* c, xcb_window_t w, xcb_keycode_t code, quint16 modifiers)
{
    // Press, then release, both sent to w itself with propagate set; the pointer coordinates stay
    // 0.
    for (const uint8_t type : {uint8_t(XCB_KEY_PRESS), uint8_t(XCB_KEY_RELEASE)}) {
        xcb_key_press_event_t e = {};
        e.response_type = type;
        e.detail = code;
        e.time = XCB_CURRENT_TIME;
        e.root = rootOf(c);
        e.event = w;
        e.child = XCB_WINDOW_NONE;
        e.state = modifiers;
        e.same_screen = 1;
        xcb_send_event(c, 1, w, type == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE,
                       reinterpret_cast<const char*>(&e));
    }
    return synced(c);
}

// A press and release of the left button at `at` inside window w, sent as
// sendKey sends a key.
bool sendClick(xcb_connection_t* c, xcb_window_t w, QPoint at)
{
    // The root coordinates are the window's screen position plus `at`: a window at (100, 50)
    // clicked at (10, 20) gives root_x 110 and root_y 70.
    const std::optional<QRect> where = screenRect(c, w);
    if (!where)
        return false;
    for (const uint8_t type : {uint8_t(XCB_BUTTON_PRESS), uint8_t(XCB_BUTTON_RELEASE)}) {
        xcb_button_press_event_t e = {};
        e.response_type = type;
        e.detail = 1;
        e.time = XCB_CURRENT_TIME;
        e.root = rootOf(c);
        e.event = w;
        e.child = XCB_WINDOW_NONE;
        e.root_x = int16_t(where->x() + at.x());
        e.root_y = int16_t(where->y() + at.y());
        e.event_x = int16_t(at.x());
        e.event_y = int16_t(at.y());
        // The state is the one from before the event, so the release carries Button1 as still held
        // and the press carries none.
        e.state = type == XCB_BUTTON_PRESS ? 0 : XCB_BUTTON_MASK_1;
        e.same_screen = 1;
        xcb_send_event(c, 1, w, type == XCB_BUTTON_PRESS ? XCB_EVENT_MASK_BUTTON_PRESS : XCB_EVENT_MASK_BUTTON_RELEASE,
                       reinterpret_cast<const char*>(&e));
    }
    return synced(c);
}

// openbox names itself on the root window early in its start, before it
// takes the requests of windows: a window mapped and activated meanwhile may
// never become the active one, which a loaded machine shows. It is ready once
// it has made a window of ours the active one; that window then goes.
bool activatesAWindow(const QString& display, const QProcess& windowManager, const QDeadlineTimer& deadline)
{
    Connection x(display);
    if (!x.ok())
        return false;
    const xcb_window_t probe = xcb_generate_id(x.c);
    xcb_create_window(x.c, XCB_COPY_FROM_PARENT, probe, rootOf(x.c), 0, 0, 16, 16, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window(x.c, probe);
    // The probe is a 16x16 window. Every tenth poll, about every 200 ms at 20 ms a poll, it asks
    // again to be activated. The loop runs until the root's _NET_ACTIVE_WINDOW names the probe,
    // openbox stops running, or the shared deadline passes.
    constexpr quint32 FromAPager = 2;
    bool active = false;
    for (int poll = 0; !active && windowManager.state() == QProcess::Running && !deadline.hasExpired(); ++poll) {
        if (poll % 10 == 0)
            tellWindowManager(x.c, probe, "_NET_ACTIVE_WINDOW", {FromAPager, XCB_CURRENT_TIME, XCB_WINDOW_NONE});
        QThread::msleep(20);
        active = atomsProperty(x.c, rootOf(x.c), atom(x.c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW).value(0) == probe;
    }
    // The probe is destroyed whatever the outcome, and synced makes sure the destroy reaches the
    // server before the connection closes.
    xcb_destroy_window(x.c, probe);
    return synced(x.c) && active;
}

}  // namespace
#endif

namespace {

// A display number that no other X server on this machine is using or has
// left its lock or socket behind for. Low numbers (":0", ":99" of xvfb-run)
// are what other servers take, so the search starts high and differs per
// process: tests running side by side never meet on one display.
bool displayLooksFree(int number)
{
    // Checks the lock file and the socket path that servers leave under /tmp; for display 203
    // these are /tmp/.X203-lock and /tmp/.X11-unix/X203.
    const QString n = QString::number(number);
    if (QFile::exists(QStringLiteral("/tmp/.X") + n + QStringLiteral("-lock"))
        || QFile::exists(QStringLiteral("/tmp/.X11-unix/X") + n))
        return false;
    // A server in another file-system view still holds the abstract socket.
    QFile unixSockets(QStringLiteral("/proc/net/unix"));
    if (unixSockets.open(QIODevice::ReadOnly)) {
        // Linux lists abstract sockets in /proc/net/unix with a leading @ in place of the null
        // byte; a line ending in that name means the display is taken.
        const QByteArray name = "@/tmp/.X11-unix/X" + n.toLatin1();
        for (const QByteArray& line : unixSockets.readAll().split('\n'))
            if (line.endsWith(name))
                return false;
    }
    return true;
}

}  // namespace

bool X11Display::start(QSize screen)
{
#ifdef ZOL_TEST_HAVE_XCB
    dieWithTest(m_server);
    // The first number depends on the process id: pid 12345 gives 200 + 12345 * 3 = 37235. Each of
    // the eight attempts adds 7, so the numbers tried lie between 200 and 200 + 19999 * 3 + 49 =
    // 60246.
    int number = 200 + int(QCoreApplication::applicationPid() % 20000) * 3;
    for (int attempt = 0; attempt < 8; ++attempt, number += 7) {
        if (!displayLooksFree(number))
            continue;
        m_display = QStringLiteral(":") + QString::number(number);
        // -noreset: an X server resets when its last client leaves and
        // refuses clients meanwhile; every probe here is such a client, and
        // the program started next would find the door shut.
        m_server.start(QStringLiteral("Xvfb"), {m_display, QStringLiteral("-noreset"), QStringLiteral("-nolisten"),
                                                QStringLiteral("tcp"),
                                                QStringLiteral("-screen"), QStringLiteral("0"),
                                                QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height())});
        // When Xvfb cannot start at all the search ends, because another number would not help.
        if (!m_server.waitForStarted(kHangLimitMs))
            return false;  // no Xvfb at all
        // The server must take clients before a program is pointed at it;
        // one that ends (the display was taken after all) makes way for the
        // next number.
        const QDeadlineTimer deadline(kHangLimitMs);
        // Polls a connection every 20 ms. A server that exits leaves this loop early; it is then
        // killed and reaped before the next number is tried.
        while (m_server.state() == QProcess::Running && !deadline.hasExpired()) {
            if (Connection(m_display).ok())
                return true;
            QThread::msleep(20);
        }
        m_server.kill();
        m_server.waitForFinished(2000);
    }
    // An empty display makes display() report no server and makes startWindowManager refuse.
    m_display.clear();
    return false;
#else
    Q_UNUSED(screen);
    return false;
#endif
}

QString X11Display::startWithWindowManager(QSize screen)
{
    if (!start(screen))
        return QStringLiteral("no X server (Xvfb)");
    if (!startWindowManager())
        return QStringLiteral("no window manager (openbox)");
    return {};
}

bool X11Display::startWindowManager()
{
#ifdef ZOL_TEST_HAVE_XCB
    // Needs a successful start first.
    if (m_display.isEmpty())
        return false;
    dieWithTest(m_windowManager);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    m_windowManager.setProcessEnvironment(env);
    // openbox's errors go to the test's stderr; its output is discarded.
    m_windowManager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_windowManager.setStandardOutputFile(QProcess::nullDevice());
    m_windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!m_windowManager.waitForStarted(kHangLimitMs))
        return false;
    // A window manager announces itself on the root window, and then takes
    // the windows' requests.
    const QDeadlineTimer deadline(kHangLimitMs);
    while (m_windowManager.state() == QProcess::Running && !deadline.hasExpired()) {
        Connection x(m_display);
        if (x.ok()) {
            // A _NET_SUPPORTING_WM_CHECK on the root that holds one window means the manager has
            // announced itself. Only then is the activation probe tried, under the same deadline,
            // so both steps together stay within kHangLimitMs.
            Reply<xcb_get_property_reply_t> r(
                xcb_get_property_reply(
                    x.c,
                    xcb_get_property(x.c, 0, rootOf(x.c), atom(x.c, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1),
                    nullptr),
                &std::free);
            if (r && r->value_len == 1)
                return activatesAWindow(m_display, m_windowManager, deadline);
        }
        QThread::msleep(20);
    }
    return false;
#else
    return false;
#endif
}

// Runs this same executable on this display with Qt's xcb platform and a filter naming only the
// current test, such as --gtest_filter=Suite.Name. It reads current_test_info, so it must be
// called while a test runs.
bool X11Display::startThisTestAgain(QProcess& child, const QString& part, const QString& value) const
{
    dieWithTest(child);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.insert(part, value);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2")
                     .arg(QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name()))});
    return child.waitForStarted(kHangLimitMs);
}

std::optional<X11Display::Placement> X11Display::placement(const QString& title) const
{
#ifdef ZOL_TEST_HAVE_XCB
    Connection x(m_display);
    if (!x.ok())
        return std::nullopt;
    const xcb_window_t w = findShown(x.c, title);
    if (w == XCB_WINDOW_NONE)
        return std::nullopt;
    // The frame is the ancestor that is the root's own child.
    xcb_window_t top = w;
    // Climbs parents until the next one is the root. Without a window manager the window is its
    // own top, and frame and inner coincide.
    for (xcb_window_t p = parentOf(x.c, top); p != XCB_WINDOW_NONE && p != rootOf(x.c); p = parentOf(x.c, top))
        top = p;
    const auto inner = screenRect(x.c, w);
    const auto frame = screenRect(x.c, top);
    if (!inner || !frame)
        return std::nullopt;
    return Placement{*frame, *inner};
#else
    Q_UNUSED(title);
    return std::nullopt;
#endif
}

bool X11Display::windowShown(const QString& title) const
{
#ifdef ZOL_TEST_HAVE_XCB
    Connection x(m_display);
    return x.ok() && findShown(x.c, title) != XCB_WINDOW_NONE;
#else
    Q_UNUSED(title);
    return false;
#endif
}

bool X11Display::requestClose(const QString& title) const
{
#ifdef ZOL_TEST_HAVE_XCB
    Connection x(m_display);
    if (!x.ok())
        return false;
    const xcb_window_t w = findShown(x.c, title);
    if (w == XCB_WINDOW_NONE)
        return false;
    // Sent straight to the window with an empty event mask, so X delivers it to the client that
    // created the window; the data is WM_DELETE_WINDOW and the time.
    return sendClientMessage(x.c, w, XCB_EVENT_MASK_NO_EVENT, w, "WM_PROTOCOLS",
                             {atom(x.c, "WM_DELETE_WINDOW"), XCB_CURRENT_TIME});
#else
    Q_UNUSED(title);
    return false;
#endif
}

quint32 X11Display::windowOf(const QString& title) const
{
#ifdef ZOL_TEST_HAVE_XCB
    Connection x(m_display);
    // XCB_WINDOW_NONE is 0, so a missing window and a failed connection both give 0.
    return x.ok() ? findAny(x.c, title) : 0;
#else
    Q_UNUSED(title);
    return 0;
#endif
}

quint32 X11Display::transientFor(const QString& title) const
{
#ifdef ZOL_TEST_HAVE_XCB
    Connection x(m_display);
    if (!x.ok())
        return 0;
    const xcb_window_t w = findAny(x.c, title);
    if (w == XCB_WINDOW_NONE)
        return 0;
    // Only the first entry counts as the owner.
    const QList<xcb_atom_t> owner = atomsProperty(x.c, w, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW);
    return owner.isEmpty() ? 0 : owner.first();
#else
    Q_UNUSED(title);
    return 0;
#endif
}

bool X11Display::stackedAbove(const QString& upper, const QString& lower) const
{
#ifdef ZOL_TEST_HAVE_XCB
    Connection x(m_display);
    if (!x.ok())
        return false;
    // Bottom to top.
    const QList<xcb_atom_t> stack
        = atomsProperty(x.c, rootOf(x.c), atom(x.c, "_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW);
    // _NET_CLIENT_LIST_STACKING lists managed client windows from bottom to top, so a larger index
    // is higher. A title missing from the list gives index -1 and therefore false.
    const qsizetype u = stack.indexOf(findAny(x.c, upper));
    const qsizetype l = stack.indexOf(findAny(x.c, lower));
    return u >= 0 && l >= 0 && u > l;
#else
    Q_UNUSED(upper);
    Q_UNUSED(lower);
    return false;
#endif
}

bool X11Display::requestMinimise(const QString& title) const
{
#ifdef ZOL_TEST_HAVE_XCB
    Connection x(m_display);
    if (!x.ok())
        return false;
    const xcb_window_t w = findShown(x.c, title);
    // WM_CHANGE_STATE with IconicState is the request to minimise; it goes to the root for the
    // window manager.
    constexpr quint32 IconicState = 3;
    return w != XCB_WINDOW_NONE && tellWindowManager(x.c, w, "WM_CHANGE_STATE", {IconicState});
#else
    Q_UNUSED(title);
    return false;
#endif
}

bool X11Display::requestActivate(const QString& title) const
{
#ifdef ZOL_TEST_HAVE_XCB
    Connection x(m_display);
    if (!x.ok())
        return false;
    const xcb_window_t w = findAny(x.c, title);
    // Source indication 2, the pager kind, with the current time and no requesting window, the
    // same message activatesAWindow sends.
    constexpr quint32 FromAPager = 2;
    return w != XCB_WINDOW_NONE
        && tellWindowManager(x.c, w, "_NET_ACTIVE_WINDOW", {FromAPager, XCB_CURRENT_TIME, XCB_WINDOW_NONE});
#else
    Q_UNUSED(title);
    return false;
#endif
}

bool X11Display::isActive(const QString& title) const
{
#ifdef ZOL_TEST_HAVE_XCB
    Connection x(m_display);
    if (!x.ok())
        return false;
    const QList<xcb_atom_t> active = atomsProperty(x.c, rootOf(x.c), atom(x.c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    const xcb_window_t w = findAny(x.c, title);
    // An empty property reads as XCB_WINDOW_NONE, which never equals a window that was found.
    return w != XCB_WINDOW_NONE && active.value(0, XCB_WINDOW_NONE) == w;
#else
    Q_UNUSED(title);
    return false;
#endif
}

bool X11Display::typeKeyAtFocus(const QString& key) const
{
    // Needs xdotool on PATH; unlike the XCB methods, it runs the same way in builds without XCB.
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xdotool.isEmpty())
        return false;
    QProcess p;
    dieWithTest(p);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    p.setProcessEnvironment(env);
    p.start(xdotool, {QStringLiteral("key"), key});
    // An xdotool that hangs is killed and counts as failure; success needs a normal exit with code
    // 0.
    if (!p.waitForFinished(kHangLimitMs)) {
        p.kill();
        p.waitForFinished(1000);
        return false;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool X11Display::pressKey(const QString& title, quint32 keysym, quint16 modifiers) const
{
#ifdef ZOL_TEST_HAVE_XCB
    Connection x(m_display);
    if (!x.ok())
        return false;
    const xcb_window_t w = findShown(x.c, title);
    const auto key = keyFor(x.c, keysym);
    // Shift's mask bit 1 is added when the keysym sits in the shifted column: 'A' found in column
    // 1 with modifiers 4 sends state 5.
    return w != XCB_WINDOW_NONE && key && sendKey(x.c, w, key->first, modifiers | (key->second ? 1 : 0));
#else
    Q_UNUSED(title);
    Q_UNUSED(keysym);
    Q_UNUSED(modifiers);
    return false;
#endif
}

bool X11Display::click(const QString& title, QPoint at) const
{
#ifdef ZOL_TEST_HAVE_XCB
    Connection x(m_display);
    if (!x.ok())
        return false;
    const xcb_window_t w = findShown(x.c, title);
    return w != XCB_WINDOW_NONE && sendClick(x.c, w, at);
#else
    Q_UNUSED(title);
    Q_UNUSED(at);
    return false;
#endif
}

bool X11Display::typeText(const QString& title, const QString& text) const
{
    // Each character's code serves as its keysym, which holds for Latin-1. The first character
    // above 0xff, or one with no key, stops the loop, and the characters before it have already
    // been sent.
    for (const QChar ch : text)
        if (ch.unicode() > 0xff || !pressKey(title, ch.unicode()))
            return false;
    return true;
}

}  // namespace zoltest
