#include "support/X11Display.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "support/TestEnv.h"

#ifdef ZOL_TEST_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace zoltest {

X11Display::~X11Display()
{
    if (m_windowManager.state() != QProcess::NotRunning) {
        m_windowManager.terminate();
        if (!m_windowManager.waitForFinished(5000)) {
            m_windowManager.kill();
            m_windowManager.waitForFinished(2000);
        }
    }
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

struct Connection {
    xcb_connection_t* c = nullptr;
    explicit Connection(const QString& display) : c(xcb_connect(display.toLocal8Bit().constData(), nullptr)) {}
    ~Connection() { xcb_disconnect(c); }
    bool ok() const { return c && !xcb_connection_has_error(c); }
};

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr),
                                     &std::free);
    return r ? r->atom : XCB_ATOM_NONE;
}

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

xcb_window_t rootOf(xcb_connection_t* c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// The mapped window of that title below `parent`, or none. Without a window
// manager, top-level windows are the root's own children; with one, they sit
// inside its frames.
xcb_window_t findShownBelow(xcb_connection_t* c, xcb_window_t parent, const QString& title, int depth)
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
        if (!a || a->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        if (textProperty(c, w, netWmName) == title || textProperty(c, w, XCB_ATOM_WM_NAME) == title)
            return w;
        if (depth > 0)
            if (const xcb_window_t found = findShownBelow(c, w, title, depth - 1); found != XCB_WINDOW_NONE)
                return found;
    }
    return XCB_WINDOW_NONE;
}

xcb_window_t findShown(xcb_connection_t* c, const QString& title)
{
    return findShownBelow(c, rootOf(c), title, 3);
}

xcb_window_t parentOf(xcb_connection_t* c, xcb_window_t w)
{
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr), &std::free);
    return tree ? tree->parent : XCB_WINDOW_NONE;
}

// The window's rectangle on the screen.
std::optional<QRect> screenRect(xcb_connection_t* c, xcb_window_t w)
{
    Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr), &std::free);
    Reply<xcb_translate_coordinates_reply_t> at(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, rootOf(c), 0, 0), nullptr), &std::free);
    if (!g || !at)
        return std::nullopt;
    return QRect(at->dst_x, at->dst_y, g->width, g->height);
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
    const QString n = QString::number(number);
    if (QFile::exists(QStringLiteral("/tmp/.X") + n + QStringLiteral("-lock"))
        || QFile::exists(QStringLiteral("/tmp/.X11-unix/X") + n))
        return false;
    // A server in another file-system view still holds the abstract socket.
    QFile unixSockets(QStringLiteral("/proc/net/unix"));
    if (unixSockets.open(QIODevice::ReadOnly)) {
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
        if (!m_server.waitForStarted(5000))
            return false;  // no Xvfb at all
        // The server must take clients before a program is pointed at it;
        // one that ends (the display was taken after all) makes way for the
        // next number.
        const QDeadlineTimer deadline(10000);
        while (m_server.state() == QProcess::Running && !deadline.hasExpired()) {
            if (Connection(m_display).ok())
                return true;
            QThread::msleep(20);
        }
        m_server.kill();
        m_server.waitForFinished(2000);
    }
    m_display.clear();
    return false;
#else
    Q_UNUSED(screen);
    return false;
#endif
}

bool X11Display::startWindowManager()
{
#ifdef ZOL_TEST_HAVE_XCB
    if (m_display.isEmpty())
        return false;
    dieWithTest(m_windowManager);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    m_windowManager.setProcessEnvironment(env);
    m_windowManager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_windowManager.setStandardOutputFile(QProcess::nullDevice());
    m_windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!m_windowManager.waitForStarted(5000))
        return false;
    // A window manager announces itself on the root window.
    const QDeadlineTimer deadline(10000);
    while (m_windowManager.state() == QProcess::Running && !deadline.hasExpired()) {
        Connection x(m_display);
        if (x.ok()) {
            Reply<xcb_get_property_reply_t> r(
                xcb_get_property_reply(
                    x.c,
                    xcb_get_property(x.c, 0, rootOf(x.c), atom(x.c, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1),
                    nullptr),
                &std::free);
            if (r && r->value_len == 1)
                return true;
        }
        QThread::msleep(20);
    }
    return false;
#else
    return false;
#endif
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
    xcb_client_message_event_t e = {};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = w;
    e.type = atom(x.c, "WM_PROTOCOLS");
    e.data.data32[0] = atom(x.c, "WM_DELETE_WINDOW");
    e.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(x.c, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
    // A connection closed right after its request may lose it: wait until
    // the server has answered a later one.
    Reply<xcb_get_input_focus_reply_t> sync(xcb_get_input_focus_reply(x.c, xcb_get_input_focus(x.c), nullptr),
                                            &std::free);
    return sync != nullptr;
#else
    Q_UNUSED(title);
    return false;
#endif
}

}  // namespace zoltest
