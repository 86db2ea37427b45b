#include "http/http_session.h"

HttpSession::HttpSession() = default;
HttpSession::~HttpSession() = default;
