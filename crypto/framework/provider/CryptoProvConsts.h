// The constants that travel through the crypto provider interface: operation codes,
// algorithm classes, mode and padding codes, verification results and the property
// identifiers. Every provider, key, context and facade takes them from here, so a property
// set by one side is always the byte string the other side compares with.
#pragma once

#include <cstdint>
#include <string_view>

namespace corvane::crypto {

// Operation codes (the Operation argument of the support queries and the provider choice).
constexpr int32_t OP_NONE = 0;
constexpr int32_t OP_ENCRYPT = 1;
// The codes are plain sequence numbers, not bit flags, so they cannot be combined: OP_ENCRYPT |
// OP_DECRYPT gives 1 | 2 = 3, which is OP_SIGN. Asking about two operations takes two queries.
constexpr int32_t OP_DECRYPT = 2;
constexpr int32_t OP_SIGN = 3;  // signature that carries the data
// In the detached form the data is not inside the signature, so the verifying side has to be given
// it separately. OP_SIGN therefore pairs with OP_VERIFY (3 and 5), and this code pairs with
// OP_VERIFY_DETACHED (4 and 6).
constexpr int32_t OP_SIGN_DETACHED = 4;
constexpr int32_t OP_VERIFY = 5;  // verification that recovers the signed data
constexpr int32_t OP_VERIFY_DETACHED = 6;
constexpr int32_t OP_HASH = 7;  // hash or MAC
constexpr int32_t OP_KEY_GENERATE = 8;
constexpr int32_t OP_KEY_DECRYPT = 9;  // unwrapping of an encrypted key
constexpr int32_t OP_RANDOM = 10;
constexpr int32_t OP_KEY_CREATE = 11;  // creation of an empty key object
// The numbers are compiled into each user of this header. Renumbering an existing code would make
// separately built modules disagree about which operation is meant, while the next free value, 13,
// can be added without disturbing the others.
constexpr int32_t OP_KEYSTORAGE_CREATE = 12;
// The built-in provider's code names the same two operations this way round.
constexpr int32_t OP_DECRYPT_KEY = OP_KEY_DECRYPT;
// This is the same value as OP_KEY_CREATE, 11, and not a second operation. A switch that lists
// both names as case labels does not compile, because the labels are duplicates.
constexpr int32_t OP_CREATE_KEY = OP_KEY_CREATE;

// Algorithm classes (GetAlgorithmClass).
constexpr int32_t ALG_CLASS_NONE = 0;
// Classes, operations, modes and paddings are all bare int32_t, so the compiler does not notice
// when one is passed in place of another. The value 1 alone means OP_ENCRYPT, ALG_CLASS_BLOCK,
// SYM_MODE_ECB or SYM_PADDING_PKCS5, depending on the argument it lands in.
constexpr int32_t ALG_CLASS_BLOCK = 1;
constexpr int32_t ALG_CLASS_STREAM = 2;
constexpr int32_t ALG_CLASS_PUBLICKEY = 3;
constexpr int32_t ALG_CLASS_HASH = 4;

// Symmetric mode codes (the Mode argument and the context's Mode; 5 is not used).
constexpr int32_t SYM_MODE_DEFAULT = 0;  // the algorithm's default: CBC for block ciphers
constexpr int32_t SYM_MODE_ECB = 1;
// CBC can reach a block cipher under two values, this one and SYM_MODE_DEFAULT (0). A test against
// 2 alone misses a caller who left the mode at its default, so the default has to be resolved
// before modes are compared.
constexpr int32_t SYM_MODE_CBC = 2;
constexpr int32_t SYM_MODE_CFB8 = 3;
constexpr int32_t SYM_MODE_CTR = 4;
// Because of the gap at 5, the codes run to 7 while there are only seven of them. A table indexed
// by mode needs eight slots, and a loop over the range has to step over 5.
constexpr int32_t SYM_MODE_CCM = 6;
constexpr int32_t SYM_MODE_GCM = 7;

// Padding codes (the context's Padding).
constexpr int32_t SYM_PADDING_NONE = 0;
// PKCS padding adds at least one byte, even when the data already fills its last block, so that
// removal is unambiguous. With 16-byte blocks, 13 bytes of data gain three bytes of value 3, and
// 16 bytes of data grow to 32.
constexpr int32_t SYM_PADDING_PKCS5 = 1;

// Results of VerifyFinal, Verify and VerifyDetached; the public-key facade reports the same.
enum TPublicKeyVerificationResult : int32_t {
  // Success is zero, so the result must be compared by name. The enum is unscoped and converts to
  // a number, which makes if (result) true for the failures and false for a good signature. A
  // value-initialized variable also reads as success, so pkvrFailure is the cautious starting
  // value.
  pkvrSuccess = 0,
  pkvrInvalidSignature = 1,
  pkvrKeyNotFound = 2,
  pkvrFailure = 3,
};

// Property identifiers: the name, "@", and the domain suffix that all of them share. The
// names below are the complete set; which of them an object honours is its own matter.
#define CORVANE_PROPERTY_ID(Name) Name "@corvane"

// Provider properties.
constexpr std::string_view PROVPROP_DLL_PATH = CORVANE_PROPERTY_ID("dll-path");
// The macro relies on the joining of adjacent string literals, so its argument must itself be a
// literal. Here "session-handle" "@corvane" becomes the 22 characters session-handle@corvane. The
// view points at static storage, so it may be kept for the life of the program without copying.
constexpr std::string_view PROVPROP_SESSION_HANDLE = CORVANE_PROPERTY_ID("session-handle");
constexpr std::string_view PROVPROP_WINDOW_HANDLE = CORVANE_PROPERTY_ID("window-handle");

// Key properties.
constexpr std::string_view KEYPROP_KEY_FORMAT = CORVANE_PROPERTY_ID("key-format");
// The text equals that of CTXPROP_HASH_ALGORITHM, and the same holds for the MGF algorithm,
// trailer field and salt size ids. Comparing the string cannot tell a key property from a context
// property; only the object that receives it can. Changing one text of such a pair separates the
// two.
constexpr std::string_view KEYPROP_HASH_ALGORITHM = CORVANE_PROPERTY_ID("hash-algorithm");
constexpr std::string_view KEYPROP_MGF_ALGORITHM = CORVANE_PROPERTY_ID("mgf-algorithm");
constexpr std::string_view KEYPROP_TRAILER_FIELD = CORVANE_PROPERTY_ID("trailer-field");
constexpr std::string_view KEYPROP_SALT_SIZE = CORVANE_PROPERTY_ID("salt-size");
// This one is spelled "strlabel", while CTXPROP_STR_LABEL is "str-label". The two do not compare
// equal, so unlike the hash algorithm id, one cannot stand in for the other.
constexpr std::string_view KEYPROP_STRLABEL = CORVANE_PROPERTY_ID("strlabel");
constexpr std::string_view KEYPROP_RSA_M = CORVANE_PROPERTY_ID("rsa-m");
constexpr std::string_view KEYPROP_RSA_E = CORVANE_PROPERTY_ID("rsa-e");
constexpr std::string_view KEYPROP_RSA_D = CORVANE_PROPERTY_ID("rsa-d");
constexpr std::string_view KEYPROP_DSA_STRICT = CORVANE_PROPERTY_ID("dsa-strict");
constexpr std::string_view KEYPROP_RSA_RAW_KEY = CORVANE_PROPERTY_ID("rsa-raw-key");
constexpr std::string_view KEYPROP_DSA_P = CORVANE_PROPERTY_ID("dsa-p");
constexpr std::string_view KEYPROP_DSA_Q = CORVANE_PROPERTY_ID("dsa-q");
constexpr std::string_view KEYPROP_DSA_G = CORVANE_PROPERTY_ID("dsa-g");
constexpr std::string_view KEYPROP_DSA_X = CORVANE_PROPERTY_ID("dsa-x");
constexpr std::string_view KEYPROP_DSA_Y = CORVANE_PROPERTY_ID("dsa-y");
constexpr std::string_view KEYPROP_DSA_QBITS = CORVANE_PROPERTY_ID("dsa-qbits");
// The letters P, G, X and Y recur for DSA, ElGamal and DH, and only the family prefix keeps them
// apart: dsa-p@corvane and elg-p@corvane are different properties. Code shared between the
// families has to choose the id by key type.
constexpr std::string_view KEYPROP_ELG_P = CORVANE_PROPERTY_ID("elg-p");
constexpr std::string_view KEYPROP_ELG_G = CORVANE_PROPERTY_ID("elg-g");
constexpr std::string_view KEYPROP_ELG_X = CORVANE_PROPERTY_ID("elg-x");
constexpr std::string_view KEYPROP_ELG_Y = CORVANE_PROPERTY_ID("elg-y");
constexpr std::string_view KEYPROP_DH_P = CORVANE_PROPERTY_ID("dh-p");
constexpr std::string_view KEYPROP_DH_G = CORVANE_PROPERTY_ID("dh-g");
constexpr std::string_view KEYPROP_DH_X = CORVANE_PROPERTY_ID("dh-x");
constexpr std::string_view KEYPROP_DH_Y = CORVANE_PROPERTY_ID("dh-y");
constexpr std::string_view KEYPROP_DH_PEER_Y = CORVANE_PROPERTY_ID("dh-peer-y");
constexpr std::string_view KEYPROP_WIN32_CERTCONTEXT = CORVANE_PROPERTY_ID("win32-certcontext");
constexpr std::string_view KEYPROP_WIN32_CONTAINERNAME = CORVANE_PROPERTY_ID("win32-containername");
constexpr std::string_view KEYPROP_WIN32_KEYPROVINFO = CORVANE_PROPERTY_ID("win32-keyprovinfo");
constexpr std::string_view KEYPROP_WIN32_KEYEXCHANGEPIN = CORVANE_PROPERTY_ID("win32-keyexchangepin");
// A Windows CryptoAPI key container can hold two key pairs, one for key exchange and one for
// signatures, which is why there are two PIN ids.
constexpr std::string_view KEYPROP_WIN32_SIGNATUREPIN = CORVANE_PROPERTY_ID("win32-signaturepin");
constexpr std::string_view KEYPROP_EFFECTIVE_KEY_LENGTH = CORVANE_PROPERTY_ID("effective-key-length");
// PKCS#11 handles belong to the running application's use of the library and are not lasting
// names. To find a key again in a later run, search by attributes such as its label or ID instead
// of a stored handle.
constexpr std::string_view KEYPROP_P11_KEY_HANDLE = CORVANE_PROPERTY_ID("p11-key-handle");
constexpr std::string_view KEYPROP_P11_SESSION_HANDLE = CORVANE_PROPERTY_ID("p11-session-handle");
constexpr std::string_view KEYPROP_P11_PUBKEY_HANDLE = CORVANE_PROPERTY_ID("p11-pubkey-handle");
constexpr std::string_view KEYPROP_P11_PERSISTENT = CORVANE_PROPERTY_ID("p11-persistent");
constexpr std::string_view KEYPROP_P11_LABEL = CORVANE_PROPERTY_ID("p11-label");
constexpr std::string_view KEYPROP_P11_SUBJECT = CORVANE_PROPERTY_ID("p11-subject");
constexpr std::string_view KEYPROP_P11_ID = CORVANE_PROPERTY_ID("p11-id");
// In PKCS#11, sensitive and private are independent attributes: the first keeps the key value from
// being revealed in plain form, the second requires a login before the object can be accessed.
// Setting one does not imply the other.
constexpr std::string_view KEYPROP_P11_SENSITIVE = CORVANE_PROPERTY_ID("p11-sensitive");
constexpr std::string_view KEYPROP_P11_PRIVATE = CORVANE_PROPERTY_ID("p11-private");
constexpr std::string_view KEYPROP_P11_CREATE_PUBLIC = CORVANE_PROPERTY_ID("p11-create-public");
constexpr std::string_view KEYPROP_P11_ADD_PRIVATE_FLAG = CORVANE_PROPERTY_ID("p11-add-private-flag");
constexpr std::string_view KEYPROP_P11_FORCE_OBJECT_CREATION = CORVANE_PROPERTY_ID("p11-force-object-creation");
constexpr std::string_view KEYPROP_EC_CURVE = CORVANE_PROPERTY_ID("ec-curve");
// The _INT ids are separate properties from their plain namesakes. As the suffix follows the whole
// name, ec-curve@corvane and ec-curve-int@corvane already differ at the ninth character, '@'
// against '-', so neither is a prefix of the other.
constexpr std::string_view KEYPROP_EC_CURVE_INT = CORVANE_PROPERTY_ID("ec-curve-int");
constexpr std::string_view KEYPROP_EC_FIELD_TYPE = CORVANE_PROPERTY_ID("ec-field-type");
constexpr std::string_view KEYPROP_EC_FIELD_TYPE_INT = CORVANE_PROPERTY_ID("ec-field-type-int");
constexpr std::string_view KEYPROP_EC_FIELD_BITS = CORVANE_PROPERTY_ID("ec-field-bits");
// Field and subgroup sizes need not agree, so one must not be used for the other. Curve25519, for
// example, has a 255-bit field but a 253-bit subgroup order.
constexpr std::string_view KEYPROP_EC_SUBGROUP_BITS = CORVANE_PROPERTY_ID("ec-subgroup-bits");
constexpr std::string_view KEYPROP_EC_FIELD = CORVANE_PROPERTY_ID("ec-field");
constexpr std::string_view KEYPROP_EC_FIELD_INT = CORVANE_PROPERTY_ID("ec-field-int");
constexpr std::string_view KEYPROP_EC_P = CORVANE_PROPERTY_ID("ec-p");
constexpr std::string_view KEYPROP_EC_M = CORVANE_PROPERTY_ID("ec-m");
constexpr std::string_view KEYPROP_EC_K1 = CORVANE_PROPERTY_ID("ec-k1");
constexpr std::string_view KEYPROP_EC_K2 = CORVANE_PROPERTY_ID("ec-k2");
constexpr std::string_view KEYPROP_EC_K3 = CORVANE_PROPERTY_ID("ec-k3");
constexpr std::string_view KEYPROP_EC_A = CORVANE_PROPERTY_ID("ec-a");
constexpr std::string_view KEYPROP_EC_B = CORVANE_PROPERTY_ID("ec-b");
constexpr std::string_view KEYPROP_EC_N = CORVANE_PROPERTY_ID("ec-n");
constexpr std::string_view KEYPROP_EC_H = CORVANE_PROPERTY_ID("ec-h");
constexpr std::string_view KEYPROP_EC_SEED = CORVANE_PROPERTY_ID("ec-seed");
constexpr std::string_view KEYPROP_EC_X = CORVANE_PROPERTY_ID("ec-x");
constexpr std::string_view KEYPROP_EC_Y = CORVANE_PROPERTY_ID("ec-y");
constexpr std::string_view KEYPROP_EC_BP = CORVANE_PROPERTY_ID("ec-bp");
constexpr std::string_view KEYPROP_EC_D = CORVANE_PROPERTY_ID("ec-d");
constexpr std::string_view KEYPROP_EC_QX = CORVANE_PROPERTY_ID("ec-qx");
constexpr std::string_view KEYPROP_EC_QY = CORVANE_PROPERTY_ID("ec-qy");
constexpr std::string_view KEYPROP_EC_Q = CORVANE_PROPERTY_ID("ec-q");
constexpr std::string_view KEYPROP_EC_COMPRESS = CORVANE_PROPERTY_ID("ec-compress");
constexpr std::string_view KEYPROP_EC_HYBRID = CORVANE_PROPERTY_ID("ec-hybrid");
// Comparison is case-sensitive, and these texts keep a capital R and an underscore before the last
// part. The text cannot be derived from the constant's name by lowercasing it and turning
// underscores into hyphens, so use the constant and do not retype the string.
constexpr std::string_view KEYPROP_GOST_R3410_1994_T = CORVANE_PROPERTY_ID("gost-R3410-1994_t");
constexpr std::string_view KEYPROP_GOST_R3410_1994_P = CORVANE_PROPERTY_ID("gost-R3410-1994_p");
constexpr std::string_view KEYPROP_GOST_R3410_1994_Q = CORVANE_PROPERTY_ID("gost-R3410-1994_q");
constexpr std::string_view KEYPROP_GOST_R3410_1994_A = CORVANE_PROPERTY_ID("gost-R3410-1994_a");
constexpr std::string_view KEYPROP_GOST_R3410_1994_X0 = CORVANE_PROPERTY_ID("gost-R3410-1994_x0");
constexpr std::string_view KEYPROP_GOST_R3410_1994_C = CORVANE_PROPERTY_ID("gost-R3410-1994_c");
constexpr std::string_view KEYPROP_GOST_R3410_1994_D = CORVANE_PROPERTY_ID("gost-R3410-1994_d");
constexpr std::string_view KEYPROP_GOST_R3410_1994_X = CORVANE_PROPERTY_ID("gost-R3410-1994_x");
constexpr std::string_view KEYPROP_GOST_R3410_1994_Y = CORVANE_PROPERTY_ID("gost-R3410-1994_y");
constexpr std::string_view KEYPROP_GOST_R3410_PARAMSET = CORVANE_PROPERTY_ID("gost-R3410_paramset");
constexpr std::string_view KEYPROP_GOST_R3410_DIGEST_PARAMSET = CORVANE_PROPERTY_ID("gost-R3410_digest_paramset");
constexpr std::string_view KEYPROP_GOST_R3410_ENCRYPTION_PARAMSET = CORVANE_PROPERTY_ID("gost-R3410_encryption_paramset");
constexpr std::string_view KEYPROP_ENVELOPE_VALUE = CORVANE_PROPERTY_ID("envelope-value");
constexpr std::string_view KEYPROP_KIT_KEYID = CORVANE_PROPERTY_ID("kit-keyid");

// Algorithm properties (GetAlgorithmProperty).
constexpr std::string_view ALGPROP_DIGEST_SIZE = CORVANE_PROPERTY_ID("digest-size");
constexpr std::string_view ALGPROP_BLOCK_SIZE = CORVANE_PROPERTY_ID("block-size");
constexpr std::string_view ALGPROP_DEFAULT_KEY_SIZE = CORVANE_PROPERTY_ID("default-key-size");

// Context properties (also taken in Params).
constexpr std::string_view CTXPROP_SKIP_KEYSTREAM_BYTES = CORVANE_PROPERTY_ID("skip-keystream-bytes");
constexpr std::string_view CTXPROP_USE_ALGORITHM_PREFIX = CORVANE_PROPERTY_ID("use-algorithm-prefix");
constexpr std::string_view CTXPROP_HASH_ALGORITHM = CORVANE_PROPERTY_ID("hash-algorithm");
constexpr std::string_view CTXPROP_INPUT_IS_HASH = CORVANE_PROPERTY_ID("input-is-hash");
constexpr std::string_view CTXPROP_HASH_FUNC_OID = CORVANE_PROPERTY_ID("hash-func-oid");
constexpr std::string_view CTXPROP_ALG_SCHEME = CORVANE_PROPERTY_ID("alg-scheme");
constexpr std::string_view CTXPROP_SALT_SIZE = CORVANE_PROPERTY_ID("salt-size");
constexpr std::string_view CTXPROP_STR_LABEL = CORVANE_PROPERTY_ID("str-label");
constexpr std::string_view CTXPROP_TRAILER_FIELD = CORVANE_PROPERTY_ID("trailer-field");
constexpr std::string_view CTXPROP_MGF_ALGORITHM = CORVANE_PROPERTY_ID("mgf-algorithm");
constexpr std::string_view CTXPROP_PADDING_TYPE = CORVANE_PROPERTY_ID("padding-type");
// Unlike the GOST R3410 key ids, this text has a hyphen before its last part, not an underscore.
// The paramset and parameters ids differ too, so setting one does not set the other.
constexpr std::string_view CTXPROP_GOST_R3411_1994_PARAMSET = CORVANE_PROPERTY_ID("gost-R3411-1994-paramset");
constexpr std::string_view CTXPROP_GOST_R3411_1994_PARAMETERS = CORVANE_PROPERTY_ID("gost-R3411-1994-parameters");
constexpr std::string_view CTXPROP_GOST_28147_1989_PARAMSET = CORVANE_PROPERTY_ID("gost-28147-1989-paramset");
constexpr std::string_view CTXPROP_GOST_28147_1989_PARAMETERS = CORVANE_PROPERTY_ID("gost-28147-1989-parameters");
constexpr std::string_view CTXPROP_GOST_28147_USE_KEY_MESHING = CORVANE_PROPERTY_ID("gost-28147-use-key-meshing");
constexpr std::string_view CTXPROP_GOST_3410_UKM = CORVANE_PROPERTY_ID("gost-3410-ukm");
constexpr std::string_view CTXPROP_GOST_3410_EPHEMERAL_KEY = CORVANE_PROPERTY_ID("gost-3410-ephemeral-key");
constexpr std::string_view CTXPROP_GOST_3410_CEK_MAC = CORVANE_PROPERTY_ID("gost-3410-cek-mac");
// For GCM and CCM a nonce must not be used twice with the same key, since a repeat exposes
// relations between the plaintexts and undermines authentication.
constexpr std::string_view CTXPROP_AEAD_NONCE = CORVANE_PROPERTY_ID("aead-nonce");
constexpr std::string_view CTXPROP_AEAD_TAG_SIZE = CORVANE_PROPERTY_ID("aead-tag-size");
constexpr std::string_view CTXPROP_AEAD_ASSOCIATED_DATA = CORVANE_PROPERTY_ID("aead-associated-data");
constexpr std::string_view CTXPROP_CCM_A_SIZE = CORVANE_PROPERTY_ID("ccm-a-size");
// CCM authenticates the payload length in its very first block, so the size has to be known before
// any data is processed; GCM adds its lengths at the end. The nonce also limits the size: a
// 12-byte nonce leaves 15 - 12 = 3 length bytes, so the payload must stay below 2^24 bytes.
constexpr std::string_view CTXPROP_CCM_PAYLOAD_SIZE = CORVANE_PROPERTY_ID("ccm-payload-size");
// Byte order decides where the carry goes. Stepping the two counter bytes FF 00 gives 00 01 in
// little-endian order and FF 01 in big-endian order, so both sides must use the same setting or
// their keystreams diverge.
constexpr std::string_view CTXPROP_CTR_LITTLE_ENDIAN = CORVANE_PROPERTY_ID("ctr-little-endian");
// The plain ECDSA format is r and s side by side at fixed width, 64 bytes for a 256-bit order,
// whereas the DER form varies in length. A verifier expecting one cannot parse the other. The
// helper macro is removed after this last id, so it does not leak into files that include the
// header.
constexpr std::string_view CTXPROP_ECDSA_PLAIN = CORVANE_PROPERTY_ID("ecdsa-plain");
#undef CORVANE_PROPERTY_ID

}  // namespace corvane::crypto
