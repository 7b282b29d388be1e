/*
 * Builds an HTTP request from the handle's settings, runs it through libcurl and answers questions
 * about its headers. Send sets up a new Transfer, drives it until the headers or the first body
 * bytes are there, and leaves it in transfer_, from which QueryInfo and later reads are served.
 * The connection's pool mutex guards building and tearing down transfers, while sending_ is a
 * second, atomic pointer to the same transfer through which OnClose can cancel without that mutex.
 */
#include "platform/net/http_request.h"

#include "platform/core/text.h"
#include "platform/net/http_object.h"

namespace velt::net {

namespace {

// CR LF leaves an empty line between its two characters, which is dropped, as are blank lines. No
// result holds a CR or LF, so each can be one entry of libcurl's header list.
std::vector<std::string> SplitHeaderLines(const std::string& lines) {
    std::vector<std::string> out;
    std::string line;
    for (char c : lines) {
        if (c == '\r' || c == '\n') {
            if (!line.empty()) out.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) out.push_back(line);
    return out;
}

// A header's value from a block of "Name: value" lines, or false.
bool HeaderValue(const std::string& block, const std::string& name, std::string* value) {
    for (auto& line : SplitHeaderLines(block)) {
        size_t colon = line.find(':');
        // Lines without a colon, such as the status line "HTTP/1.1 200 OK", are passed over. The
        // first header of that name wins.
        if (colon == std::string::npos || !velt::EqualsNoCase(line.substr(0, colon), name)) continue;
        size_t start = line.find_first_not_of(" \t", colon + 1);
        *value = start == std::string::npos ? "" : line.substr(start);
        return true;
    }
    return false;
}

}  // namespace

HttpRequest::HttpRequest(std::shared_ptr<HttpConnection> connection, std::string verb, std::string object,
                         std::string version, std::string referrer, std::vector<std::string> acceptTypes,
                         DWORD flags, bool ownsConnection)
    : connection_(std::move(connection)),
      verb_(verb.empty() ? "GET" : std::move(verb)),
      object_(std::move(object)),
      version_(std::move(version)),
      referrer_(std::move(referrer)),
      acceptTypes_(std::move(acceptTypes)),
      flags_(flags),
      ownsConnection_(ownsConnection) {}

HttpRequest::~HttpRequest() {
    // OnClose must no longer find the transfer before it is destroyed. The header list is freed
    // last, because the transfer's libcurl handle still points to it.
    sending_.store(nullptr);
    std::lock_guard lock(connection_->pool->mutex);
    transfer_.reset();
    curl_slist_free_all(headerList_);
}

void HttpRequest::OnClose() {
    // Takes no lock: Send holds the pool mutex for its whole wait, so a close that locked it would
    // have to wait for the answer. sending_ stays set after Send returns, so a body still being
    // read is cancelled too.
    if (Transfer* t = sending_.load()) t->Cancel();
    if (ownsConnection_) connection_->OnClose();
}

std::string HttpRequest::Url() const {
    const bool secure = (flags_ & INTERNET_FLAG_SECURE) != 0;
    std::string host = connection_->host;
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    std::string url = (secure ? "https://" : "http://") + host;
    if (connection_->port) url += ":" + std::to_string(connection_->port);
    return url + NormalizeHttpObject(object_);
}

void HttpRequest::AddHeaders(const std::string& lines) {
    for (auto& line : SplitHeaderLines(lines)) headers_.push_back(line);
}

bool HttpRequest::Send(const std::string& extraHeaders, const std::string& body, DWORD* error) {
    // Held until Send returns, so requests that share the connection wait for the answer one after
    // the other.
    std::lock_guard lock(connection_->pool->mutex);
    sending_.store(nullptr);
    // A repeated Send drops the earlier answer first. The transfer goes before the list and the
    // body it may still point to.
    transfer_.reset();
    curl_slist_free_all(headerList_);
    headerList_ = nullptr;
    body_ = body;
    auto t = std::make_unique<Transfer>(connection_->pool, Transfer::Mode::Stream, false,
                                        ScaledTimeout(connection_->settings.receiveTimeoutMs));
    CURL* easy = t->Easy();
    ApplySessionOptions(easy, connection_->settings, Protocol::Http);
    const std::string url = Url();
    // libcurl copies this string, so the local url may go out of scope.
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    if (version_ == "HTTP/1.0") curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    else curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));

    if (verb_ == "HEAD") {
        // NOBODY rather than a custom verb, since libcurl would otherwise wait for a body that a
        // HEAD answer does not have. A body given for HEAD is not sent.
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (verb_ == "POST" || !body_.empty()) {
        // libcurl does not copy this data, which is why the body lives in a member. The explicit
        // size lets it hold zero bytes.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body_.data());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(body_.size()));
        // POSTFIELDS turns the request into a POST; this replaces just the verb, so a PUT with a
        // body goes out as PUT.
        if (verb_ != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, verb_.c_str());
    } else if (verb_ != "GET") {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, verb_.c_str());
    }
    const bool follows = (flags_ & INTERNET_FLAG_NO_AUTO_REDIRECT) == 0;
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, follows ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    t->SetFollowsRedirects(follows);
    if (!referrer_.empty()) curl_easy_setopt(easy, CURLOPT_REFERER, referrer_.c_str());
    if (!connection_->user.empty() && (flags_ & INTERNET_FLAG_NO_AUTH) == 0) {
        // Credentials go only to a server that asks for them.
        curl_easy_setopt(easy, CURLOPT_USERNAME, connection_->user.c_str());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, connection_->password.c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_ANY));
    }

    curl_slist* list = nullptr;
    if (!acceptTypes_.empty()) {
        std::string accept = "Accept: ";
        for (size_t i = 0; i < acceptTypes_.size(); ++i) accept += (i ? ", " : "") + acceptTypes_[i];
        list = curl_slist_append(list, accept.c_str());
    }
    if (flags_ & (INTERNET_FLAG_RELOAD | INTERNET_FLAG_PRAGMA_NOCACHE))
        list = curl_slist_append(list, "Pragma: no-cache");
    for (auto& h : headers_) list = curl_slist_append(list, h.c_str());
    for (auto& h : SplitHeaderLines(extraHeaders)) list = curl_slist_append(list, h.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);

    headerList_ = list;  // libcurl keeps using it until the transfer ends
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList_);

    Transfer* raw = t.get();
    // Published before IsClosed is asked. The other way round, a close between the two steps would
    // find no transfer to cancel and go unnoticed.
    sending_.store(raw);
    // Closed before the transfer was known: it ends at once.
    if (IsClosed()) raw->Cancel();
    const bool driven = t->Drive([raw] { return raw->HeadersDone() || raw->Buffered() > 0; }, error);
    // A transfer can stop being driven because it ended in failure, for instance a refused
    // connection. That counts as an error here, and its reason comes from the transfer.
    const bool ok = driven && !(t->Done() && !t->Succeeded());
    if (driven && !ok) *error = t->Failure();
    // Kept after a failure too. The object itself does not move, so sending_ still points to it.
    transfer_ = std::move(t);
    return ok;
}

bool HttpRequest::QueryInfo(DWORD level, std::string* text, DWORD* error) const {
    // Without a sent request, or before any status has come, there is nothing to ask. On every
    // false return *text is left untouched.
    if (!transfer_ || (!transfer_->HeadersDone() && transfer_->HttpStatus() == 0)) {
        *error = ERROR_INTERNET_INCORRECT_HANDLE_STATE;
        return false;
    }
    const std::string& block = transfer_->HeaderBlock();
    switch (level) {
    case HTTP_QUERY_STATUS_CODE: *text = std::to_string(transfer_->HttpStatus()); return true;
    case HTTP_QUERY_STATUS_TEXT: {
        // "HTTP/1.1 404 Not Found" gives "Not Found": all that follows the second space. A line
        // without a second space gives an empty text.
        std::string first = block.substr(0, block.find('\r'));
        size_t sp1 = first.find(' ');
        size_t sp2 = sp1 == std::string::npos ? std::string::npos : first.find(' ', sp1 + 1);
        *text = sp2 == std::string::npos ? "" : first.substr(sp2 + 1);
        return true;
    }
    case HTTP_QUERY_RAW_HEADERS_CRLF: *text = block; return true;
    case HTTP_QUERY_CONTENT_TYPE:
    case HTTP_QUERY_CONTENT_LENGTH:
    case HTTP_QUERY_LOCATION: {
        const char* name = level == HTTP_QUERY_CONTENT_TYPE ? "Content-Type"
                           : level == HTTP_QUERY_CONTENT_LENGTH ? "Content-Length"
                                                                : "Location";
        if (HeaderValue(block, name, text)) return true;
        *error = ERROR_HTTP_HEADER_NOT_FOUND;
        return false;
    }
    // The level is compared as a whole, so one with modifier bits added ends here as well.
    default: *error = ERROR_HTTP_INVALID_QUERY_REQUEST; return false;
    }
}

}  // namespace velt::net
