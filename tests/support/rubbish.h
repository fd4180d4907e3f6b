#pragma once

#include <string>
#include <vector>

struct Rubbish {
    std::string frame;
    std::string logged; ///< The start of the one line that it causes; empty for none.
};

/// Frames that the client must drop.
inline std::vector<Rubbish> RubbishFrames() {
    const std::string nested = std::string(400'000, '[') + std::string(400'000, ']');
    const std::string invalid = "[error] Invalid JSON message supplied.";
    const std::string undecodable = "[error] Failed to handle message:[[json.exception.";
    const std::string unhandled = "[warning] No registered message handler for message id:";
    return {
        {"", "[error] Empty data returned from transport."},
        {"{} {0} {:s} }{", invalid},
        {"\"\xff\"", invalid},
        {R"({"messageType":1} x)", invalid},
        {R"(/**/{"messageType":1})", invalid},
        {std::string(400'000, '['), invalid},
        {"{}", ""},
        {R"(["messageType"])", ""},
        {nested, ""},
        {R"({"messageType":7})", unhandled + "[7]"},
        {R"({"messageType":1e300})", unhandled + "[2147483647]"},
        {R"({"messageType":"{}"})",
         undecodable + "type_error.302] type must be number, but is string]"},
        {R"({"messageType":5})", undecodable + "out_of_range.403] key 'errorCode' not found]"},
        {R"({"messageType":)" + nested + "}", undecodable + "type_error.302]"},
        {R"({"messageType":5,"errorCode":)" + nested + "}", undecodable + "type_error.302]"},
    };
}
