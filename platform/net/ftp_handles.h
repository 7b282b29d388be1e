// The children of an FTP connection: a search and a file being read. Each
// holds the connection busy until it is closed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/net/ftp_connection.h"
#include "platform/net/readable_handle.h"

namespace velt::net {

class FtpFind : public InetHandle {
public:
    FtpFind(std::shared_ptr<FtpConnection> connection, std::vector<ListingEntry> entries)
        : connection_(std::move(connection)), entries_(std::move(entries)) {}
    ~FtpFind() override { connection_->Release(); }
    DWORD HandleType() const override { return INTERNET_HANDLE_TYPE_FTP_FIND; }
    // The next entry, or null at the end.
    const ListingEntry* Next() { return next_ < entries_.size() ? &entries_[next_++] : nullptr; }

private:
    std::shared_ptr<FtpConnection> connection_;
    std::vector<ListingEntry> entries_;
    size_t next_ = 0;
};

class FtpFile : public ReadableHandle {
public:
    FtpFile(std::shared_ptr<FtpConnection> connection, std::unique_ptr<Transfer> transfer, bool ownsConnection)
        : connection_(std::move(connection)), transfer_(std::move(transfer)), ownsConnection_(ownsConnection) {}
    ~FtpFile() override {
        transfer_.reset();  // ends the download before the connection is free
        connection_->Release();
    }
    DWORD HandleType() const override { return INTERNET_HANDLE_TYPE_FTP_FILE; }
    Transfer* Reading() override { return transfer_.get(); }
    void OnClose() override {
        ReadableHandle::OnClose();
        // A file opened by address has a connection of its own.
        if (ownsConnection_) connection_->OnClose();
    }

private:
    std::shared_ptr<FtpConnection> connection_;
    std::unique_ptr<Transfer> transfer_;
    bool ownsConnection_;
};

// Opens path on a connection the caller has claimed and registers the file
// handle below parent. Null (with the error) when the server refuses; the
// connection is released again then.
inline HINTERNET OpenFtpFileHandle(const std::shared_ptr<FtpConnection>& connection, const std::string& path,
                                   bool ascii, bool ownsConnection, DWORD_PTR context, HINTERNET parent,
                                   DWORD* error) {
    auto transfer = connection->OpenFile(path, ascii, error);
    if (!transfer) {
        connection->Release();
        return nullptr;
    }
    auto file = std::make_shared<FtpFile>(connection, std::move(transfer), ownsConnection);
    file->context = context;
    return RegisterInetHandle(file, parent);
}

}  // namespace velt::net
