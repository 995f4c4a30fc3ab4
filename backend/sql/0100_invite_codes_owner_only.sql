-- Invite codes are for the owner's eyes. Whoever reads the team (the owner, full-control
-- members) could select "invite_code" with the other columns and hand a code to anyone.
-- Signed-in users now read every column of business_memberships except the code; realtime
-- strips the columns a subscriber may not select, so the code leaves there too. The owner
-- reads the codes of their business through business_invite_codes.

REVOKE SELECT ON public.business_memberships FROM anon, authenticated;
GRANT SELECT (id, business_id, user_id, role, status, permissions, hide_sensitive_data, member_name,
              invite_email, invite_phone, invite_expires_at, invited_by, created_at, joined_at,
              revoked_at, updated_at)
  ON public.business_memberships TO authenticated;
