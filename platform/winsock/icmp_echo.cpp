#include "platform/winsock/icmp_echo.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

namespace velt::net {

namespace {

using Clock = std::chrono::steady_clock;

bool Allowed(const char* name) {
    const char* list = std::getenv("VELTPAT_ICMP_METHODS");
    if (!list) return true;
    std::string text = std::string(",") + list + ",";
    return text.find(std::string(",") + name + ",") != std::string::npos;
}

std::string PingProgram() {
    std::vector<std::string> dirs;
    if (const char* path = std::getenv("PATH")) {
        std::string p = path;
        for (size_t start = 0; start <= p.size();) {
            size_t end = p.find(':', start);
            if (end == std::string::npos) end = p.size();
            if (end > start) dirs.push_back(p.substr(start, end - start));
            start = end + 1;
        }
    }
    dirs.insert(dirs.end(), {"/usr/bin", "/bin", "/usr/sbin", "/sbin"});
    for (const auto& d : dirs) {
        std::string candidate = d + "/ping";
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

int OpenSocket(EchoMethod method) {
    return socket(AF_INET, (method == EchoMethod::Datagram ? SOCK_DGRAM : SOCK_RAW) | SOCK_CLOEXEC, IPPROTO_ICMP);
}

std::uint16_t Checksum(const unsigned char* data, size_t size) {
    std::uint32_t sum = 0;
    for (size_t i = 0; i + 1 < size; i += 2) sum += static_cast<std::uint32_t>(data[i] << 8 | data[i + 1]);
    if (size & 1) sum += static_cast<std::uint32_t>(data[size - 1] << 8);
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

std::atomic<std::uint16_t> nextSequence{1};

long long RemainingUs(Clock::time_point deadline) {
    return std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
}

EchoResult SocketEcho(EchoMethod method, std::uint32_t address, const std::string& data, long long timeoutUs) {
    EchoResult result;
    int fd = OpenSocket(method);
    if (fd < 0) return result;
    const std::uint16_t id = static_cast<std::uint16_t>(getpid() ^ (reinterpret_cast<std::uintptr_t>(&result) >> 4));
    const std::uint16_t sequence = nextSequence.fetch_add(1);
    std::vector<unsigned char> packet(8 + data.size());
    packet[0] = ICMP_ECHO;
    packet[4] = static_cast<unsigned char>(id >> 8);
    packet[5] = static_cast<unsigned char>(id);
    packet[6] = static_cast<unsigned char>(sequence >> 8);
    packet[7] = static_cast<unsigned char>(sequence);
    std::memcpy(packet.data() + 8, data.data(), data.size());
    const std::uint16_t sum = Checksum(packet.data(), packet.size());
    packet[2] = static_cast<unsigned char>(sum >> 8);
    packet[3] = static_cast<unsigned char>(sum);

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = address;
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::microseconds(timeoutUs);
    if (sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0) {
        result.unreachable = errno == ENETUNREACH || errno == EHOSTUNREACH;
        close(fd);
        return result;
    }
    std::vector<unsigned char> in(65536);
    // A reply that came while this thread was held up still counts: one
    // last look at the socket after the deadline.
    for (bool last = false; !last;) {
        const long long left = std::max<long long>(0, RemainingUs(deadline));
        last = left == 0;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>((left + 999) / 1000)) <= 0) continue;
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        ssize_t n = recvfrom(fd, in.data(), in.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n <= 0) continue;
        size_t at = 0;
        if (method == EchoMethod::Raw) {
            if (n < 20) continue;
            at = static_cast<size_t>(in[0] & 0x0F) * 4;
        }
        if (static_cast<size_t>(n) < at + 8 || from.sin_addr.s_addr != address) continue;
        const unsigned char* icmp = in.data() + at;
        const std::uint16_t gotSequence = static_cast<std::uint16_t>(icmp[6] << 8 | icmp[7]);
        const std::uint16_t gotId = static_cast<std::uint16_t>(icmp[4] << 8 | icmp[5]);
        // The kernel sets the identifier of a datagram socket's echo itself.
        if (icmp[0] != ICMP_ECHOREPLY || gotSequence != sequence || (method == EchoMethod::Raw && gotId != id))
            continue;
        result.answered = true;
        result.roundTripMs = static_cast<std::uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
        result.from = from.sin_addr.s_addr;
        result.data.assign(reinterpret_cast<const char*>(icmp + 8), static_cast<size_t>(n) - at - 8);
        break;
    }
    close(fd);
    return result;
}

// iputils' ping, killed when the time-out passes before it ends. Starting
// a program takes a while, so a scaled time-out never goes below a second.
EchoResult ProgramEcho(std::uint32_t address, const std::string& data, long long timeoutUs) {
    EchoResult result;
    timeoutUs = std::max<long long>(timeoutUs, 1000000);
    const std::string program = PingProgram();
    if (program.empty()) return result;
    char dotted[INET_ADDRSTRLEN] = {};
    in_addr a{};
    a.s_addr = address;
    inet_ntop(AF_INET, &a, dotted, sizeof dotted);
    std::string pattern;
    static const char hex[] = "0123456789abcdef";
    for (size_t i = 0; i < data.size() && i < 16; ++i) {
        pattern += hex[static_cast<unsigned char>(data[i]) >> 4];
        pattern += hex[static_cast<unsigned char>(data[i]) & 15];
    }
    const std::string size = std::to_string(data.size());
    const std::string wait = std::to_string(std::max<long long>(1, (timeoutUs + 999999) / 1000000));
    std::vector<std::string> args{program, "-n", "-q", "-c", "1", "-s", size, "-W", wait};
    if (!pattern.empty()) args.insert(args.end(), {"-p", pattern});
    args.push_back(dotted);
    std::vector<char*> argv;
    for (auto& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);

    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const auto start = Clock::now();
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        return result;
    }
    const auto deadline = start + std::chrono::microseconds(timeoutUs);
    std::string text;
    char buffer[512];
    bool ended = false;  // its output closed: it is on its way out
    for (long long left; !ended && (left = RemainingUs(deadline)) > 0;) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, static_cast<int>((left + 999) / 1000)) <= 0) continue;
        ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) ended = true;
        else text.append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);
    int status = 0;
    if (!ended) kill(pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!ended) return result;
    // "1 packets transmitted, 1 received" with -q; the summary gives the time.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.find(" 1 received") == std::string::npos)
        return result;
    result.answered = true;
    result.roundTripMs = static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    size_t rtt = text.find("= ");
    if (rtt != std::string::npos && text.find("min/avg") != std::string::npos)
        result.roundTripMs = static_cast<std::uint32_t>(std::strtod(text.c_str() + rtt + 2, nullptr));
    result.from = address;
    result.data = data;
    return result;
}

}  // namespace

EchoMethod AvailableEchoMethod() {
    for (EchoMethod m : {EchoMethod::Datagram, EchoMethod::Raw}) {
        if (!Allowed(m == EchoMethod::Datagram ? "dgram" : "raw")) continue;
        int fd = OpenSocket(m);
        if (fd >= 0) {
            close(fd);
            return m;
        }
    }
    if (Allowed("ping") && !PingProgram().empty()) return EchoMethod::Program;
    return EchoMethod::None;
}

EchoResult SendEcho(EchoMethod method, std::uint32_t address, const std::string& data, long long realTimeoutUs) {
    switch (method) {
    case EchoMethod::Datagram:
    case EchoMethod::Raw: return SocketEcho(method, address, data, realTimeoutUs);
    case EchoMethod::Program: return ProgramEcho(address, data, realTimeoutUs);
    case EchoMethod::None: break;
    }
    return {};
}

}  // namespace velt::net
