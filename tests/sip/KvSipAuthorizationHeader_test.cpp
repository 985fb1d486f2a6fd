#include "KvSipDigestChallengeInfo.h"
#include "KvSipDigestCredentialsInfo.h"
#include "KvSipHeaders.h"
#include "KvSipURL.h"
#include "KvException.h"
#include "support/KvCorpus.h"
#include "support/KvSipTestSupport.h"

#include <gtest/gtest.h>

#include <vector>
#include <string>

namespace {

// The Authorization line of a corpus message, without its line end.
std::string authorizationLineOf(const std::string& file) {
    std::vector<std::string> lines = kvLinesStartingWith(kvCorpusFile(file), "Authorization:");
    if (lines.empty()) {
        ADD_FAILURE() << "no Authorization line in " << file;
        return "Authorization: ";
    }
    return lines.front().substr(0, lines.front().size() - 2);
}

// A header line given without its line end.
KvHandle<KvSipHeader> headerOf(const std::string& line) {
    return kvParseHeader(line + "\r\n");
}

const std::string kRfcValue =
    "Digest username=\"Mufasa\", realm=\"testrealm@host.com\", "
    "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", uri=\"/dir/index.html\", qop=auth, "
    "nc=00000001, cnonce=\"0a4f113b\", response=\"6629fae49393a05397450978507c4ef1\", "
    "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"";

const std::string kRfcWritten =
    "Digest username=\"Mufasa\",realm=\"testrealm@host.com\","
    "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\",response=\"6629fae49393a05397450978507c4ef1\","
    "uri=\"/dir/index.html\",opaque=\"5ccc069c403ebaf9f0171e9517f40e41\",qop=auth,nc=00000001,"
    "cnonce=\"0a4f113b\"";

} // namespace

TEST(KvSipAuthorizationHeader, ParsedValueIsOneHeaderAndWritesBack) {
    KvHandle<KvSipAuthorizationHeader> header(headerOf("Authorization: " + kRfcValue));
    ASSERT_FALSE(header.isNull());
    EXPECT_EQ(header->getId(), KV_HEADER_AUTHORIZATION);
    EXPECT_TRUE(header->getNext().isNull()) << "commas belong to the credentials";
    EXPECT_EQ(header->getTokenString(), "Authorization");
    EXPECT_EQ(kvChainText(*header), "Authorization: " + kRfcWritten + "\r\n");

    KvHandle<KvSipDigestCredentialsInfo> credentials(header->getCredentials());
    ASSERT_FALSE(credentials.isNull());
    credentials->setMethod("GET");
    EXPECT_TRUE(credentials->verify("Mufasa", "Circle Of Life", "testrealm@host.com"));
}

TEST(KvSipAuthorizationHeader, SchemeIsCaseBlindAndEndsAtBlankOrTab) {
    KvHandle<KvSipAuthorizationHeader> lower(headerOf("Authorization: digest username=\"u\""));
    EXPECT_EQ(lower->getCredentials()->getUsername(), "u");
    EXPECT_EQ(kvChainText(*lower).rfind("Authorization: Digest username=\"u\",", 0), 0u);

    KvHandle<KvSipAuthorizationHeader> tab(headerOf("Authorization: Digest\tusername=\"u\""));
    EXPECT_EQ(tab->getCredentials()->getUsername(), "u");
}

TEST(KvSipAuthorizationHeader, OtherSchemesAndParseErrorsPassThrough) {
    EXPECT_EQ(kvThrownText([] { headerOf("Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ=="); }),
              "Credentials type not supported !");
    EXPECT_EQ(kvThrownText([] { headerOf("Authorization: Digest"); }), "(nothing thrown)");
}

TEST(KvSipAuthorizationHeader, ProxyAuthorizationIsItsOwnClass) {
    auto header = headerOf("Proxy-Authorization: " + kRfcValue);
    KvHandle<KvSipProxyAuthorizationHeader> proxy(header);
    ASSERT_FALSE(proxy.isNull());
    EXPECT_EQ(proxy->getId(), KV_HEADER_PROXY_AUTHORIZATION);
    KvHandle<KvSipAuthorizationHeader> asBase(header);
    EXPECT_EQ(asBase->getTokenString(), "Proxy-Authorization");
    EXPECT_EQ(kvChainText(*proxy), "Proxy-Authorization: " + kRfcWritten + "\r\n");

    KvHandle<KvSipHeader> copy(static_cast<KvSipHeader*>(proxy->clone()));
    KvHandle<KvSipProxyAuthorizationHeader> proxyCopy(copy);
    ASSERT_FALSE(proxyCopy.isNull());
    EXPECT_EQ(proxyCopy->getId(), KV_HEADER_PROXY_AUTHORIZATION);
}

TEST(KvSipAuthorizationHeader, CopiesShareCredentialsUntilReplaced) {
    auto challenge = KvSipChallengeInfo::sConstructFrom(
        "Digest", KvByteArray::sFromString("realm=\"atlanta.com\", "
                                           "nonce=\"ea9c8e88df84f1cec4341ae6cbe5a359\""));
    KvHandle<KvSipDigestCredentialsInfo> credentials(
        new KvSipDigestCredentialsInfo(challenge, "bob", "wrong"));
    credentials->setMethod("REGISTER");
    credentials->setUri(KvHandle<KvURI>(new KvSipURL("sip:biloxi.com")));

    KvHandle<KvSipAuthorizationHeader> header(new KvSipAuthorizationHeader(credentials));
    KvHandle<KvSipAuthorizationHeader> copy(
        KvHandle<KvSipHeader>(static_cast<KvSipHeader*>(header->clone())));
    copy->getCredentials()->setPassword("zanzibar");
    const std::string expected =
        "Authorization: Digest username=\"bob\",realm=\"atlanta.com\","
        "nonce=\"ea9c8e88df84f1cec4341ae6cbe5a359\",response=\"b691b394f7c26e564f6d1f77ca6c5102\","
        "uri=\"sip:biloxi.com\"\r\n";
    EXPECT_EQ(kvChainText(*header), expected);
    EXPECT_EQ(kvChainText(*copy), expected);

    copy->setCredentials(KvHandle<KvSipCredentialsInfo>());
    EXPECT_EQ(kvChainText(*copy), "Authorization: \r\n");
    EXPECT_EQ(kvChainText(*header), expected);
}

TEST(KvSipAuthorizationHeader, ChallengeAnswerRoundTrip) {
    // Server challenges, client answers through the headers, server checks the answer.
    KvHandle<KvSipDigestChallengeInfo> serverChallenge(new KvSipDigestChallengeInfo);
    serverChallenge->setParameter("realm", "biloxi.com");
    serverChallenge->setParameter("nonce", "dGhpcyBpcyBhIG5vbmNl==");
    serverChallenge->setParameter("opaque", "o,1");
    KvHandle<KvSipHeader> challengeHeader(new KvSipProxyAuthenticateHeader(serverChallenge));

    KvHandle<KvSipAuthenticateHeader> received(headerOf(
        kvChainText(*challengeHeader).substr(0, kvChainText(*challengeHeader).size() - 2)));
    KvHandle<KvSipDigestCredentialsInfo> answer(
        new KvSipDigestCredentialsInfo(received->getChallenge(), "alice", "secret"));
    answer->setMethod("INVITE");
    answer->setUri(KvHandle<KvURI>(new KvSipURL("sip:bob@biloxi.com")));
    KvHandle<KvSipHeader> answerHeader(new KvSipProxyAuthorizationHeader(answer));

    std::string line = kvChainText(*answerHeader);
    KvHandle<KvSipAuthorizationHeader> atServer(headerOf(line.substr(0, line.size() - 2)));
    KvHandle<KvSipDigestCredentialsInfo> check(atServer->getCredentials());
    check->setMethod("INVITE");
    EXPECT_TRUE(check->verify("alice", "secret", "biloxi.com"));
    EXPECT_FALSE(check->verify("alice", "Secret", "biloxi.com"));
}

TEST(KvSipAuthorizationHeader, CorpusRegisterVerifies) {
    KV_REQUIRE_CORPUS();
    KvHandle<KvSipAuthorizationHeader> header(
        headerOf(authorizationLineOf("bench/c_register.sip")));
    ASSERT_FALSE(header.isNull());
    KvHandle<KvSipDigestCredentialsInfo> credentials(header->getCredentials());
    credentials->setMethod("REGISTER");
    EXPECT_TRUE(credentials->verify("bob", "zanzibar", "biloxi.com"));
    EXPECT_FALSE(credentials->verify("bob", "zanzibaR", "biloxi.com"));
    EXPECT_EQ(kvChainText(*header),
              "Authorization: Digest username=\"bob\",realm=\"biloxi.com\","
              "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\","
              "response=\"9e2d1006810044fd79f39476209ae31a\",uri=\"sip:biloxi.com\",algorithm=MD5,"
              "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\",qop=auth,nc=00000001,"
              "cnonce=\"0a4f113b\"\r\n");
}

TEST(KvSipAuthorizationHeader, CorpusUnknownSchemeIsRefused) {
    KV_REQUIRE_CORPUS();
    const std::string line = authorizationLineOf("rfc4475/regaut01.dat");
    EXPECT_EQ(kvThrownText([&] { headerOf(line); }), "Credentials type not supported !");
}
