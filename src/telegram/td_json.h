#pragma once
// The seam between the Telegram source and TDLib: its JSON interface, one object per client
// library. The real one loads libtdjson at run time; tests play scripted answers and updates.
#include <QByteArray>
#include <QString>

#include <memory>

namespace velmora::telegram::tdjson {

class TdJson {
public:
    virtual ~TdJson() = default;
    // A new client; its first request starts it.
    virtual int create_client_id() = 0;
    // Sends a request (a JSON object carrying "@type" and usually "@extra").
    virtual void send(int client_id, const QByteArray &request) = 0;
    // The next answer or update of any client (carrying "@client_id"), or empty after timeout
    // seconds. Called from one thread only.
    virtual QByteArray receive(double timeout) = 0;
    // A synchronous request that needs no client.
    virtual QByteArray execute(const QByteArray &request) = 0;
};

// The folder the pinned prebuilt library is looked for in: VELMORA_TDJSON (a file or folder),
// else the folder ./dev installs it in. Empty when none is found.
QString library_path();
// Loads libtdjson; none (with why set) when the library is missing or lacks a function.
std::unique_ptr<TdJson> load(QString *why = nullptr);

} // namespace velmora::telegram::tdjson
