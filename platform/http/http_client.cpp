#include "platform/http/http_client.h"

namespace tamsy::http {

struct Client::Settings {
    ClientOptions options;
};

void global_init() { }

std::string Error::message() const
{
    std::string text;
    switch (kind) {
    case ErrorKind::Builder:
        text = "builder error";
        break;
    case ErrorKind::Request:
        text = "error sending request";
        break;
    case ErrorKind::Redirect:
        text = "error following redirect";
        break;
    case ErrorKind::Decode:
        text = "error decoding response body";
        break;
    }
    if (url)
        text += " for url (" + *url + ")";
    return text;
}

Result<Client, Error> Client::build(ClientOptions options)
{
    return Client(std::make_shared<const Settings>(Settings { std::move(options) }));
}

void Client::post_json(std::string_view, std::string, Completion done) const
{
    done(unexpected(Error { ErrorKind::Builder, std::nullopt }));
}

void Client::head(std::string_view, Completion done) const
{
    done(unexpected(Error { ErrorKind::Builder, std::nullopt }));
}

Outcome Client::post_json_blocking(std::string_view, std::string) const
{
    return unexpected(Error { ErrorKind::Builder, std::nullopt });
}

Outcome Client::head_blocking(std::string_view) const
{
    return unexpected(Error { ErrorKind::Builder, std::nullopt });
}

} // namespace tamsy::http
