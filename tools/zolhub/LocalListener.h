#pragma once
// zolhub's listening socket. Unlike QLocalServer, which closes itself and
// removes its socket file when an accept fails, it stays open when the
// process runs out of file descriptors: a link that cannot be taken then is
// closed at once, with a refusal frame that says why, so that its peer is
// told rather than left waiting, and the links that follow are taken again
// as soon as descriptors are free.

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

class QLocalSocket;
class QSocketNotifier;

class LocalListener : public QObject {
public:
    explicit LocalListener(QObject* parent = nullptr);
    ~LocalListener() override;

    // Listens at path (a stale socket file there must be gone first); the
    // socket file is readable and writable by this user only. An error
    // text, empty once it listens.
    QString Listen(const QString& path);
    // Stops listening and removes the socket file.
    void Close();

    // A new link, its socket a child of this listener.
    std::function<void(QLocalSocket*)> onLink;
    // A link refused for want of a resource (errno EMFILE, ENFILE, ...).
    std::function<void(int error)> onRefused;

    // What a resource shortage (errno EMFILE, ...) is: the system's text and
    // the limit on open files.
    static QString ShortOf(int error);

    // How long accepting rests when a link can be neither taken nor refused.
    static constexpr int kRestMs = 100;

private:
    void acceptPending();
    void reserveSpare();

    int m_fd = -1;
    int m_spare = -1;  // given up for a moment to accept and close a link when none is left
    QSocketNotifier* m_notifier = nullptr;
    QTimer m_rest;
    QString m_path;
};
