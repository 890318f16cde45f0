#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace morvel::test
{
// A small HTTP/1.1 server on 127.0.0.1 (an ephemeral port) for one test: a thread accepts
// connections one after another, reads the request line and hands the path to the test's
// handler, which writes the response. It serves at most maxConnections, stops by itself
// after maxLifetime, and stops at once when destroyed.
class LoopbackHttpServer
{
public:
    // Writes the response for path on the connected socket; the server closes it after.
    using Handler = std::function<void (LoopbackHttpServer& server, int socket, const std::string& path)>;

    static constexpr int maxConnections = 16;
    static constexpr std::chrono::seconds maxLifetime { 60 };

    explicit LoopbackHttpServer (Handler h) : handler (std::move (h))
    {
        listener = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int yes = 1;
        ::setsockopt (listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof (yes));
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        address.sin_port = 0;
        if (::bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0
            && ::listen (listener, 8) == 0)
        {
            socklen_t length = sizeof (address);
            ::getsockname (listener, reinterpret_cast<sockaddr*> (&address), &length);
            boundPort = ntohs (address.sin_port);
        }
        worker = std::thread ([this] { serve(); });
    }

    ~LoopbackHttpServer()
    {
        stopping = true;
        worker.join();
        ::close (listener);
    }

    int port() const { return boundPort; }
    std::string url (const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string (boundPort) + path;
    }
    int requests() const { return requestCount.load(); }
    bool isStopping() const { return stopping.load(); }

    // Writes all bytes; false once the peer has gone.
    static bool sendAll (int socket, const std::string& bytes)
    {
        size_t sent = 0;
        while (sent < bytes.size())
        {
            const auto n = ::send (socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += (size_t) n;
        }
        return true;
    }

    static void respond (int socket, int status, const std::string& body, const std::string& extraHeaders = {})
    {
        sendAll (socket, "HTTP/1.1 " + std::to_string (status) + " X\r\nContent-Length: " + std::to_string (body.size())
                             + "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body);
    }

    // Waits without answering until the server is stopped or maxLifetime has passed.
    void holdSilently() const
    {
        const auto end = std::chrono::steady_clock::now() + maxLifetime;
        while (! stopping && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

private:
    void serve()
    {
        const auto end = std::chrono::steady_clock::now() + maxLifetime;
        int served = 0;
        while (! stopping && served < maxConnections && std::chrono::steady_clock::now() < end)
        {
            pollfd p { listener, POLLIN, 0 };
            if (::poll (&p, 1, 20) <= 0)
                continue;
            const int connection = ::accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            ++served;
            const auto path = readRequestPath (connection);
            ++requestCount;
            handler (*this, connection, path);
            ::shutdown (connection, SHUT_RDWR);
            ::close (connection);
        }
    }

    // The path of the request line; reads the headers (at most 16 kB, 2 s).
    static std::string readRequestPath (int socket)
    {
        std::string request;
        char chunk[1024];
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (2);
        while (request.find ("\r\n\r\n") == std::string::npos && request.size() < 16384
               && std::chrono::steady_clock::now() < end)
        {
            pollfd p { socket, POLLIN, 0 };
            if (::poll (&p, 1, 20) <= 0)
                continue;
            const auto n = ::recv (socket, chunk, sizeof (chunk), 0);
            if (n <= 0)
                break;
            request.append (chunk, (size_t) n);
        }
        const auto first = request.find (' ');
        const auto second = request.find (' ', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            return {};
        return request.substr (first + 1, second - first - 1);
    }

    Handler handler;
    int listener = -1;
    int boundPort = 0;
    std::atomic<bool> stopping { false };
    std::atomic<int> requestCount { 0 };
    std::thread worker;
};
} // namespace morvel::test
