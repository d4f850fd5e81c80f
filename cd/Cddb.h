#pragma once

// The freedb client: the disc in the active drive looked up on a CDDB server over HTTP. Requests
// return at once; replies arrive through the event loop and are told through OnStatusMessage,
// OnDataExchange and OnMatch, the entry read ending in CDInfo (see CddbCore.h).

#include "cd/CddbCore.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QNetworkAccessManager;
class QNetworkReply;

class TCddb : public QObject, public TCddbCore {
    Q_OBJECT
public:
    explicit TCddb(QObject* owner = nullptr);
    ~TCddb() override;

    // An HTTP proxy for the requests; without an address, the system's proxy settings hold.
    std::string ProxyAddress;
    std::string ProxyPort;
    std::string ProxyUsername;
    std::string ProxyPassword;
    // A request that has not ended after this long fails.
    int TimeoutMs = 10000;

    // 0 when the request was sent, -1 when not (the reason went to OnStatusMessage). ServerAddr
    // may carry its own ":port", which then stands for ServerPort.
    int http_query();
    int http_read();
    // Ends the running request; it fails.
    void http_Abort();
    bool IsBusy() const { return !reply_.isNull(); }

private:
    int StartGet(const std::string& parameters, std::string_view startText, std::int32_t state);
    void HttpOnRequestDone();
    void Abort(const QString& reason);

    QNetworkAccessManager* http_;
    QPointer<QNetworkReply> reply_;
    QTimer timeout_;
    QString abortReason_;
};
