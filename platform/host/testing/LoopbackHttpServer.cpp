#include "platform/host/testing/LoopbackHttpServer.h"

#include "platform/host/core/SystemClock.h"
#include "platform/host/foundation/RunLoop.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace platform::host::testing {

namespace {

constexpr const char* kServerScript = R"PY(
import http.server, mimetypes, os, socketserver, sys, time, urllib.parse

folder = sys.argv[1]
asked = {}
certificate = sys.argv[2] if len(sys.argv) > 3 else ""
key = sys.argv[3] if len(sys.argv) > 3 else ""

class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def answer(self, code, body=b"", kind="text/plain", extra=()):
        self.send_response(code)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def handle_any(self):
        parts = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(parts.query, keep_blank_values=True))
        length = int(self.headers.get("Content-Length", "0") or "0")
        body = self.rfile.read(length) if length else b""
        path = parts.path
        if path == "/echo":
            lines = [self.command] + ["%s: %s" % (k, v) for k, v in self.headers.items()]
            self.answer(200, ("\n".join(lines) + "\n\n").encode() + body)
        elif path == "/target":
            self.answer(200, self.path.encode())
        elif path == "/keep" and folder and len(body) == length:
            lines = [self.command] + ["%s: %s" % (k, v) for k, v in self.headers.items()]
            name = os.path.join(folder, os.path.basename(query.get("name", "kept")))
            with open(name + ".part", "wb") as f:
                f.write(("\n".join(lines) + "\n\n").encode() + body)
            os.rename(name + ".part", name)
            self.answer(200)
        elif path == "/status":
            self.answer(int(query.get("code", "200")), query.get("body", "").encode())
        elif path == "/continue":
            self.send_response_only(100)
            self.end_headers()
            self.wfile.flush()
            time.sleep(0.05)
            self.answer(int(query.get("then", "200")), query.get("body", "").encode())
        elif path == "/challenge":
            login = self.headers.get("Authorization")
            if login:
                self.answer(200, ("Authorization: %s" % login).encode())
            else:
                self.answer(401, b"who", extra=[("WWW-Authenticate", 'Basic realm="loopback"')])
        elif path == "/redirect":
            self.answer(int(query.get("code", "302")), b"", extra=[("Location", query.get("to", "/echo"))])
        elif path == "/drop":
            self.send_response(200)
            self.send_header("Content-Length", query.get("total", "100"))
            self.end_headers()
            self.wfile.write(b"x" * int(query.get("send", "0")))
            self.wfile.flush()
            self.connection.shutdown(2)
        elif path == "/hex":
            self.answer(200, bytes.fromhex(query.get("data", "")), query.get("type", "application/octet-stream"))
        elif path == "/size":
            self.answer(200, bytes(i % 251 for i in range(int(query.get("n", "0")))))
        elif path == "/silent":
            self.send_response(200)
            self.send_header("Content-Length", "10")
            self.end_headers()
            self.wfile.flush()
            time.sleep(float(query.get("seconds", "1")))
        elif path.startswith("/files/") and folder:
            name = os.path.join(folder, os.path.basename(path))
            if not os.path.isfile(name):
                self.answer(404, b"missing")
                return
            with open(name, "rb") as f:
                data = f.read()
            self.answer(200, data, mimetypes.guess_type(name)[0] or "application/octet-stream")
        elif path.startswith("/held/") and folder:
            name = os.path.join(folder, os.path.basename(path))
            with open(name, "rb") as f:
                data = f.read()
            first = int(query.get("bytes", "0"))
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data[:first])
            self.wfile.flush()
            for _ in range(6000):
                if os.path.exists(name + ".go"):
                    break
                time.sleep(0.01)
            self.wfile.write(data[first:])
            self.wfile.flush()
            if os.path.exists(name + ".go"):
                os.remove(name + ".go")
        elif path == "/crossdomain.xml" and folder:
            name = os.path.join(folder, "crossdomain.xml")
            if not os.path.isfile(name):
                self.answer(404, b"missing")
                return
            def sibling(suffix, default):
                if not os.path.isfile(name + suffix):
                    return default
                with open(name + suffix) as f:
                    return f.read().strip()
            with open(name, "rb") as f:
                data = f.read()
            meta = sibling(".meta", "")
            self.answer(200, data, sibling(".type", "text/x-cross-domain-policy"),
                        [("X-Permitted-Cross-Domain-Policies", meta)] if meta else [])
        elif path == "/cached":
            name = query.get("name", "")
            asked[name] = asked.get(name, 0) + 1
            extra = [(field, query[key]) for key, field in (("control", "Cache-Control"), ("etag", "ETag"), ("vary", "Vary"),
                     ("expires", "Expires"), ("modified", "Last-Modified")) if key in query]
            extra.append(("X-Asked", str(asked[name])))
            tag = query.get("etag")
            if tag and self.headers.get("If-None-Match") == tag:
                self.send_response(304)
                for field, value in extra:
                    self.send_header(field, value)
                self.end_headers()
                return
            self.answer(200, ("%s#%d" % (name, asked[name])).encode(), extra=extra)
        elif path == "/cookie":
            self.answer(200, b"set", extra=[("Set-Cookie", "c=%s; Path=/" % query.get("set", ""))])
        else:
            self.answer(404, b"unknown")

    do_GET = do_POST = do_PUT = do_DELETE = do_HEAD = handle_any

class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True

server = Server(("127.0.0.1", 0), Handler)
if certificate:
    import ssl
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(certificate, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";

} // namespace

LoopbackHttpServer::LoopbackHttpServer(std::string servedFolder)
{
    spawn(std::move(servedFolder), std::string(), std::string());
}

LoopbackHttpServer::LoopbackHttpServer(std::string certificateFile, std::string keyFile) : secure_(true)
{
    spawn(std::string(), std::move(certificateFile), std::move(keyFile));
}

void LoopbackHttpServer::spawn(std::string servedFolder, std::string certificateFile, std::string keyFile)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    // The server dies with the test that started it: one killed at its time limit, or crashed,
    // never stopped it, and a server left running holds the test's output open, so the test runner
    // waited on it for good.
    std::string tie = "setpriv", deathSignal = "--pdeathsig", kill = "KILL", end = "--";
    std::string python = "python3";
    std::string dashC = "-c";
    std::string script = kServerScript;
    char* arguments[] = {tie.data(), deathSignal.data(), kill.data(), end.data(), python.data(), dashC.data(), script.data(),
                         servedFolder.data(), certificateFile.empty() ? nullptr : certificateFile.data(), keyFile.data(),
                         nullptr};
    const bool spawned = posix_spawnp(&pid_, "setpriv", &actions, nullptr, arguments, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (!spawned) {
        pid_ = -1;
        ::close(pipeEnds[0]);
        return;
    }
    FILE* output = ::fdopen(pipeEnds[0], "r");
    unsigned port = 0;
    if (output && std::fscanf(output, "%u", &port) == 1)
        port_ = uint16_t(port);
    if (output)
        std::fclose(output);
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
}

std::string LoopbackHttpServer::url(const std::string& path) const
{
    return (secure_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_) + path;
}

SelfSignedCertificate::SelfSignedCertificate()
{
    char pattern[] = "/tmp/ravelmoor-tls-XXXXXX";
    if (!::mkdtemp(pattern))
        return;
    folder = pattern;
    certificate = folder + "/cert.pem";
    key = folder + "/key.pem";
    const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1"
                                " -keyout " + key + " -out " + certificate + " 2>/dev/null";
    made = std::system(command.c_str()) == 0;
}

SelfSignedCertificate::~SelfSignedCertificate()
{
    if (!folder.empty())
        std::filesystem::remove_all(folder);
}

bool runMainLoopUntil(const std::function<bool()>& done, double realSeconds)
{
    const uint64_t giveUp = SystemClock::realMonotonicNanoseconds() + uint64_t(realSeconds * 1e9);
    while (!done()) {
        if (SystemClock::realMonotonicNanoseconds() > giveUp)
            return false;
        ns::RunLoop::main().runMode(ns::RunLoop::kDefaultMode, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Answers already posted for streams the test no longer reads are dropped with them.
    ns::RunLoop::main().runMode(ns::RunLoop::kDefaultMode, 0);
    return true;
}

} // namespace platform::host::testing
