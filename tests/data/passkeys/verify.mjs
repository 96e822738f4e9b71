// Verifies, with an independent WebAuthn implementation, the registration and the sign-in
// answers the application produced against the options the test server issued.
// Usage: node verify.mjs <ceremonies.json>
//   {"origin", "rpId", "registration": {"options", "response"}, "authentication": {"options", "response"}}
// Prints one line per ceremony and exits 0 only when both verify.
import { readFileSync } from 'node:fs';
import { verifyRegistrationResponse, verifyAuthenticationResponse } from '@simplewebauthn/server';

const input = JSON.parse(readFileSync(process.argv[2], 'utf8'));
const { origin, rpId, registration, authentication } = input;

let ok = true;
try {
  const reg = await verifyRegistrationResponse({
    response: JSON.parse(registration.response),
    expectedChallenge: registration.options.challenge,
    expectedOrigin: origin,
    expectedRPID: rpId,
    requireUserVerification: true,
  });
  console.log(`registration verified=${reg.verified}`);
  ok &&= reg.verified;
  if (reg.verified && authentication) {
    const auth = await verifyAuthenticationResponse({
      response: JSON.parse(authentication.response),
      expectedChallenge: authentication.options.challenge,
      expectedOrigin: origin,
      expectedRPID: rpId,
      credential: reg.registrationInfo.credential,
      requireUserVerification: true,
    });
    console.log(`authentication verified=${auth.verified} counter=${auth.authenticationInfo.newCounter}`);
    ok &&= auth.verified;
  }
} catch (error) {
  console.log(`refused: ${error.message}`);
  ok = false;
}
process.exit(ok ? 0 : 1);
